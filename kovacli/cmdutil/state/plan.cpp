/*
 * Turns a desired and a live Setup into a Plan. makePlan gets the per-object diffs from
 * diffSetups, and Planner adds a create or update step for each such diff in diff order, then,
 * with prune, the deletes grouped by kDeleteOrder, and lists the Manager-only objects it leaves as
 * kept. Checks that need the live setup gather every problem into one error before any step is
 * linked. Linking runs only once all steps exist, looking them up through index_ by action, kind
 * and name. The remaining functions fix encryption spelling, count steps and cap deletes.
 */
#include "cmdutil/state/plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "cmdutil/escaped_print.h"
#include "cmdutil/rules/network_rules.h"
#include "cmdutil/rules/user_rules.h"
#include "cmdutil/state/write_file.h"

namespace kova::state {
namespace {

// The deletes, in the order they are taken: what names a kind goes first.
constexpr Kind kDeleteOrder[] = {Kind::user, Kind::userGroup, Kind::network, Kind::networkGroup};

// Returns nullptr both for an unmanaged section (nullopt) and for an absent name; the unchecked
// dereferences below look up desired objects named by create or update diffs.
template <typename Object>
const Object* findIn(const Section<Object>& section, const std::string& name) {
    if (!section) return nullptr;
    const auto found = section->find(name);
    return found == section->end() ? nullptr : &found->second;
}

// Binary search works because Names are kept sorted by sortedNames; an unset list holds nothing.
bool holds(const std::optional<Names>& names, const std::string& name) {
    return names && std::ranges::binary_search(*names, name);
}

// make moves plan_ out, so one Planner yields one plan; desired_ and live_ are references and must
// outlive it.
class Planner {
public:
    Planner(const Setup& desired, const Setup& live) : desired_(desired), live_(live) {}

    util::Result<Plan> make(const std::vector<ObjectDiff>& diffs, const PlanOptions& options) {
        for (const ObjectDiff& diff : diffs) {
            // Only creates and updates become steps here; notInFile diffs go to addDeletes or the
            // kept list, and any other verdict adds nothing.
            if (diff.verdict != Verdict::create && diff.verdict != Verdict::update) continue;
            // check runs for every diff before any error is returned, so one refusal lists every
            // problem rather than the first.
            check(diff);
            const Action action = diff.verdict == Verdict::create ? Action::create : Action::update;
            add(action, diff.kind, diff.name, diff.changes);
        }
        // Deletes are added after every create and update, so their positions are higher than
        // those of the updates they may wait for.
        if (options.prune) addDeletes(diffs);
        for (const ObjectDiff& diff : diffs) {
            // With prune every kind but service nodes is deleted, so kept gets only notInFile
            // service nodes; without prune it gets every notInFile object.
            const bool deleted = options.prune && diff.kind != Kind::serviceNode;
            if (diff.verdict == Verdict::notInFile && !deleted) plan_.kept.push_back({diff.kind, diff.name});
        }
        // A refused plan never reaches linking.
        if (!problems_.empty()) return problemsError(problems_);
        // Linking waits until every step is added so that index_ can find any of them. Sorting and
        // deduplicating gives after the ascending, once-each order that Step documents.
        for (Step& step : plan_.steps) {
            linkStep(step);
            std::ranges::sort(step.after);
            step.after.erase(std::unique(step.after.begin(), step.after.end()), step.after.end());
        }
        return std::move(plan_);
    }

private:
    // The outer loop over kinds groups the deletes as kDeleteOrder lists them, users first,
    // keeping the diffs' order within a kind; serviceNode is not in kDeleteOrder, so no delete is
    // ever added for one.
    void addDeletes(const std::vector<ObjectDiff>& diffs) {
        for (const Kind kind : kDeleteOrder) {
            for (const ObjectDiff& diff : diffs) {
                if (diff.kind == kind && diff.verdict == Verdict::notInFile)
                    add(Action::remove, kind, diff.name, {});
            }
        }
    }

    // The index entry and the step share the position taken before the push; if the same action,
    // kind and name came twice, emplace would keep the first position.
    void add(Action action, Kind kind, const std::string& name, std::vector<FieldChange> changes) {
        index_.emplace(std::tuple(action, kind, name), plan_.steps.size());
        plan_.steps.push_back({action, kind, name, std::move(changes), {}});
    }

    // The position of the step, if the plan has it.
    std::optional<std::size_t> find(Action action, Kind kind, const std::string& name) const {
        const auto found = index_.find(std::tuple(action, kind, name));
        if (found == index_.end()) return std::nullopt;
        return found->second;
    }

    // step waits for the step, if the plan has it.
    void waitFor(Step& step, Action action, Kind kind, const std::string& name) {
        // Adds nothing when the plan has no such step: for example, a network whose group already
        // exists on the Manager, or a name of "" meaning none.
        if (auto position = find(action, kind, name)) step.after.push_back(*position);
    }

    // What a create or update needs that only the live setup tells.
    void check(const ObjectDiff& diff) {
        // Only users and networks have checks that depend on the live setup.
        if (diff.kind == Kind::user) checkUser(diff);
        if (diff.kind == Kind::network) checkNetwork(diff);
    }

    void checkUser(const ObjectDiff& diff) {
        // An update that changes type or expires is refused, each changed value listed in one
        // message; an update never reaches the expiry check below.
        if (diff.verdict == Verdict::update) {
            std::vector<std::string> fixed;
            for (const FieldChange& change : diff.changes) {
                if (change.label == kTypeLabel || change.label == kExpiresLabel) {
                    fixed.push_back(changeText(change));
                }
            }
            if (!fixed.empty()) {
                problems_.push_back(formatEscaped(
                    "user '{}': a user keeps the type and expire time it was created with ({}): delete it and "
                    "create it again",
                    diff.name, fmt::format("{}", fmt::join(fixed, ", "))));
            }
            return;
        }
        // For a create, an expires of 0 means never and is not checked against the current time.
        const std::optional<int64_t> expires = findIn(desired_.users, diff.name)->expires;
        if (expires && *expires != 0 && expiresInThePast(*expires)) {
            problems_.push_back(formatEscaped("user '{}' is new and expires {}, which has passed", diff.name,
                                              expiresText(*expires)));
        }
    }

    void checkNetwork(const ObjectDiff& diff) {
        const Network& want = *findIn(desired_.networks, diff.name);
        const Network* have = findIn(live_.networks, diff.name);
        // have is null for a network the Manager lacks, that is, a create; only then are routed
        // networks and encryption required, since an update keeps the live ones.
        if (!have) {
            if (want.routedNetworks.value_or(Names()).empty()) {
                problems_.push_back(
                    formatEscaped("network '{}' is new and needs its routed-networks", diff.name));
            }
            if (want.encryption.value_or("").empty()) {
                problems_.push_back(formatEscaped("network '{}' is new and needs its encryption", diff.name));
            }
        }
        const std::string encryption = want.encryption ? *want.encryption
                                       : have          ? have->encryption.value_or("")
                                                       : "";
        const bool obfuscation =
            want.obfuscation ? *want.obfuscation : have && have->obfuscation.value_or(false);
        if (auto status = checkObfuscationSupported(encryption, obfuscation); !status.ok()) {
            problems_.push_back(formatEscaped("network '{}': ", diff.name) + status.error().message());
        }
    }

    void linkStep(Step& step) {
        if (step.action == Action::remove) {
            linkDelete(step);
        } else {
            linkChange(step);
        }
    }

    // A create or update waits for the creates of what it names.
    void linkChange(Step& step) {
        // Each lookup waits for a create only; an existing referenced object needs no wait, and
        // value_or("") or an empty list finds no step.
        switch (step.kind) {
            case Kind::networkGroup:
                break;
            case Kind::network:
                waitFor(step, Action::create, Kind::networkGroup,
                        findIn(desired_.networks, step.name)->networkGroup.value_or(""));
                break;
            case Kind::userGroup:
                for (const auto& group :
                     findIn(desired_.userGroups, step.name)->networkGroups.value_or(Names())) {
                    waitFor(step, Action::create, Kind::networkGroup, group);
                }
                break;
            case Kind::user:
                waitFor(step, Action::create, Kind::userGroup,
                        findIn(desired_.users, step.name)->group.value_or(""));
                break;
            case Kind::serviceNode:
                for (const auto& network :
                     findIn(desired_.serviceNodes, step.name)->joinedNetworks.value_or(Names())) {
                    waitFor(step, Action::create, Kind::network, network);
                }
                break;
        }
    }

    // A delete waits for the steps that take on the Manager what named it
    // away from it: deleted, or changed to name something else.
    void linkDelete(Step& step) {
        // A delete looks at the live setup, because what it must wait for are the Manager's
        // current references to the object.
        switch (step.kind) {
            case Kind::userGroup:
                // Both a remove and an update of a member are looked up; whichever one the plan
                // holds, if any, becomes a wait.
                for (const auto& [name, user] : live_.users.value_or(std::map<std::string, User>())) {
                    if (user.group != step.name) continue;
                    waitFor(step, Action::remove, Kind::user, name);
                    waitFor(step, Action::update, Kind::user, name);
                }
                break;
            case Kind::network:
                for (const auto& [name, node] :
                     live_.serviceNodes.value_or(std::map<std::string, ServiceNode>())) {
                    if (holds(node.joinedNetworks, step.name))
                        waitFor(step, Action::update, Kind::serviceNode, name);
                }
                break;
            case Kind::networkGroup:
                for (const auto& [name, network] :
                     live_.networks.value_or(std::map<std::string, Network>())) {
                    if (network.networkGroup != step.name) continue;
                    waitFor(step, Action::remove, Kind::network, name);
                    waitFor(step, Action::update, Kind::network, name);
                }
                for (const auto& [name, group] :
                     live_.userGroups.value_or(std::map<std::string, UserGroup>())) {
                    if (!holds(group.networkGroups, step.name)) continue;
                    waitFor(step, Action::remove, Kind::userGroup, name);
                    waitFor(step, Action::update, Kind::userGroup, name);
                }
                break;
            // No other kind names a user, and service nodes are never deleted, so these wait for
            // nothing.
            case Kind::user:
            case Kind::serviceNode:
                break;
        }
    }

    const Setup& desired_;
    const Setup& live_;
    Plan plan_;
    // Maps (action, kind, name) to a position in plan_.steps, filled by add and read by find.
    std::map<std::tuple<Action, Kind, std::string>, std::size_t> index_;
    // Every refusal message from check, returned together by make.
    std::vector<std::string> problems_;
};

}  // namespace

util::Result<Plan> makePlan(const Setup& desired, const Setup& live, const PlanOptions& options) {
    auto diffs = diffSetups(desired, live);
    // A refusal from diffSetups is returned as is, before any Planner check runs.
    if (!diffs.ok()) return diffs.error();
    return Planner(desired, live).make(*diffs, options);
}

// False when the file leaves networks out; otherwise true if any network gives an encryption, even
// an empty one.
bool writesEncryption(const Setup& desired) {
    if (!desired.networks) return false;
    return std::ranges::any_of(*desired.networks,
                               [](const auto& entry) { return entry.second.encryption.has_value(); });
}

util::Status spellEncryption(Setup& desired, const std::vector<std::string>& offered) {
    // Unmanaged networks, or an empty offer from the Manager, leave every encryption unchanged and
    // unchecked.
    if (!desired.networks || offered.empty()) return {};
    std::vector<std::string> problems;
    for (auto& [name, network] : *desired.networks) {
        if (!network.encryption) continue;
        // A match replaces the file's spelling with the offered one in desired itself; each
        // unmatched network adds a problem, and all of them are returned together.
        if (const std::string* spelled = findOfferedAlgorithm(*network.encryption, offered)) {
            network.encryption = *spelled;
        } else {
            problems.push_back(formatEscaped("network '{}': ", name) +
                               unknownAlgorithmError(*network.encryption, offered).message());
        }
    }
    if (!problems.empty()) return problemsError(problems);
    return {};
}

// Each step counts once, by its action alone; an update with many field changes still counts as
// one.
StepCounts countSteps(const Plan& plan) {
    StepCounts counts;
    for (const Step& step : plan.steps) {
        switch (step.action) {
            case Action::create:
                ++counts.creates;
                break;
            case Action::update:
                ++counts.updates;
                break;
            case Action::remove:
                ++counts.deletes;
                break;
        }
    }
    return counts;
}

util::Status checkDeletes(const Plan& plan, uint64_t maxDeletes) {
    const std::size_t deletes = countSteps(plan).deletes;
    // The limit is inclusive: with maxDeletes 3, three deletes pass and four are refused, with
    // both numbers in the message.
    if (deletes <= maxDeletes) return {};
    return util::errorf("{} to delete, more than --max-deletes allows ({}): nothing is changed", deletes,
                        maxDeletes);
}

}  // namespace kova::state
