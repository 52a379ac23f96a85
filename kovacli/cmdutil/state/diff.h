// What separates the setup a state file asks for from the one the Manager
// has: for each object of the sections the file manages, whether it is to
// be created, changed (and which fields, from what to what), left as it is,
// or is on the Manager alone ("not in the file").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cmdutil/state/fetch.h"
#include "cmdutil/state/model.h"
#include "util/error.h"

namespace kova::state {

// The kinds in the order they are created: each may name the ones before.
enum class Kind { networkGroup, network, userGroup, user, serviceNode };

// The kind as the plan names it: "network-group", "network", "user-group",
// "user", "service-node".
std::string_view kindWord(Kind kind);

// One field that differs, as people say it: "device limit", "3", "5". The
// values are printable text, not yet escaped.
struct FieldChange {
    std::string label;
    std::string from;
    std::string to;
};

// "device limit 3 -> 5", not yet escaped.
std::string changeText(const FieldChange& change);

// The labels of the fields no call changes once the user exists.
inline constexpr std::string_view kTypeLabel = "type";
inline constexpr std::string_view kExpiresLabel = "expires";

enum class Verdict { create, update, unchanged, notInFile };

struct ObjectDiff {
    Kind kind;
    std::string name;
    Verdict verdict;
    std::vector<FieldChange> changes;  // update: the fields that differ, in the file's order
};

// Every problem found before any change, as one error: "a; b".
util::Error problemsError(const std::vector<std::string>& problems);

// The kinds to fetch for desired: the sections it manages, and the ones its
// references lead into where it leaves that section out (a user's group
// when the file has no user-groups), which only the Manager can answer.
Kinds kindsToFetch(const Setup& desired);

// Every object of the sections desired manages, kind by kind in Kind's
// order, each kind by name. Only the fields desired sets are compared: sets
// as sets (an empty one as none), clock times as the times they read as, so
// that what the Manager fills in or spells its own way is no change. live
// is what fetchSetup gave for kindsToFetch(desired). Refused, every case in
// one error: a reference to a name the Manager does not have where the file
// leaves its section out, and a service node the Manager does not have (the
// program creates none).
util::Result<std::vector<ObjectDiff>> diffSetups(const Setup& desired, const Setup& live);

}  // namespace kova::state
