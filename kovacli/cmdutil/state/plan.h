// The changes that bring the Manager to a state file's setup, as ordered
// steps: creates and updates kind by kind in Kind's order (each kind may
// name the ones before), then with --prune the deletes in the reverse
// order (users, user groups, networks, network groups; service nodes are
// never deleted). Each step names the steps it waits for, so that one whose
// step failed is not tried. A step names its object by kind and name: its
// request is built from the two setups the plan was made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdutil/state/diff.h"
#include "cmdutil/state/model.h"
#include "util/error.h"

namespace kova::state {

enum class Action { create, update, remove };

struct Step {
    Action action;
    Kind kind;
    std::string name;
    std::vector<FieldChange> changes;  // update: what it changes
    std::vector<std::size_t> after;    // the earlier steps it waits for, by position, ascending
};

// An object on the Manager alone that the plan leaves there.
struct Kept {
    Kind kind;
    std::string name;
};

struct Plan {
    std::vector<Step> steps;  // in the order they are taken
    std::vector<Kept> kept;   // in Kind's order, each kind by name
};

struct PlanOptions {
    bool prune = false;  // delete what is not in the file (service nodes never)
};

// The steps from live (fetchSetup for kindsToFetch(desired)) to desired.
// Besides what diffSetups refuses, refused before any change, every case in
// one error: a change of a user's type or expire time, which no call makes;
// a new user's expire time that has passed; a new network without routed
// networks or encryption; SM4 with obfuscation, the file's values taken
// with the Manager's.
util::Result<Plan> makePlan(const Setup& desired, const Setup& live, const PlanOptions& options);

// Whether desired writes the encryption of a network, which only the
// Manager's list of the algorithms it offers can check.
bool writesEncryption(const Setup& desired);

// Each network's encryption in desired in the Manager's own spelling, the
// name compared as network create and update compare it ("sm4" is "SM4"),
// so that another spelling is no change. Refused, every case in one error:
// an algorithm offered lacks. An empty offer checks nothing, as the single
// commands leave the judgment to the Manager then.
util::Status spellEncryption(Setup& desired, const std::vector<std::string>& offered);

struct StepCounts {
    std::size_t creates = 0;
    std::size_t updates = 0;
    std::size_t deletes = 0;
};
StepCounts countSteps(const Plan& plan);

// More deletes than maxDeletes refuse the whole plan, with the count.
util::Status checkDeletes(const Plan& plan, uint64_t maxDeletes);

}  // namespace kova::state
