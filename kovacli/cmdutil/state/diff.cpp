/*
 * Compares the setup a state file asks for with the one fetched from the Manager, and turns the
 * difference into per-object verdicts. diffSetups first checks references into sections the file
 * leaves out. It then walks each managed section in Kind order with diffSection, which merges the
 * two name-sorted maps and, for names on both sides, asks the kind's change function for the
 * fields that differ. Those functions go through compare and compareBy, which look only at fields
 * the file sets. Every problem found, including a service node that would have to be created, is
 * gathered into one error rather than stopping at the first.
 */
#include "cmdutil/state/diff.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "cmdutil/escaped_print.h"
#include "cmdutil/split.h"
#include "cmdutil/state/write_file.h"

namespace kova::state {
namespace {

// An empty value or set, and the value of a field the Manager lacks.
constexpr std::string_view kNone = "(none)";

// Renders each field type as the plan prints it. An empty string or set prints as (none), the same
// text as a field the Manager lacks.
std::string valueText(const std::string& value) { return value.empty() ? std::string(kNone) : value; }
std::string valueText(const Names& names) { return names.empty() ? std::string(kNone) : formatList(names); }
// Weekdays print as the list of their day names, so a rule with no day set prints as (none).
std::string valueText(const Weekdays& weekdays) { return valueText(weekdayNames(weekdays)); }
std::string valueText(bool value) { return value ? "true" : "false"; }
std::string valueText(int64_t value) { return fmt::format("{}", value); }
std::string valueText(uint64_t value) { return fmt::format("{}", value); }

using Changes = std::vector<FieldChange>;

// Adds the field's change when the file sets it to something else than
// the Manager has; have is nullopt where the Manager has no such field.
template <typename Value, typename Same, typename Text>
void compareBy(Changes& changes, std::string_view label, const std::optional<Value>& want,
               const std::optional<Value>& have, Same same, Text text) {
    // Nothing is reported when the file leaves the field unset, or when the Manager has it and
    // same holds. A field the Manager lacks always counts as a change, shown from (none). For
    // example, want 5 and have 3 for "device limit" gives the change "device limit", "3", "5".
    if (!want || (have && same(*want, *have))) return;
    changes.push_back({std::string(label), have ? text(*have) : std::string(kNone), text(*want)});
}

template <typename Value>
void compare(Changes& changes, std::string_view label, const std::optional<Value>& want,
             const std::optional<Value>& have) {
    // Plain == comparison with the value's own text. Clock times and the traffic limit call
    // compareBy directly to get their own comparison or text.
    compareBy(changes, label, want, have, std::equal_to<>(),
              [](const Value& value) { return valueText(value); });
}

// Times compare as the moments they read as: "8:00:00" is "08:00:00".
bool sameTime(const std::string& want, const std::string& have) {
    const auto wantTime = parseClockTime(want);
    const auto haveTime = parseClockTime(have);
    // When either side fails to parse, the raw texts are compared instead. So "8:00:00" against
    // "08:00:00" is no change, while two unparsable texts differ unless they are spelled
    // identically.
    return wantTime && haveTime ? *wantTime == *haveTime : want == have;
}

void compareTime(Changes& changes, std::string_view label, const std::optional<std::string>& want,
                 const std::optional<std::string>& have) {
    compareBy(changes, label, want, have, sameTime, [](const std::string& time) { return valueText(time); });
}

Changes networkChanges(const Network& want, const Network& have) {
    Changes changes;
    compare(changes, "network group", want.networkGroup, have.networkGroup);
    compare(changes, "routed networks", want.routedNetworks, have.routedNetworks);
    compare(changes, "encryption", want.encryption, have.encryption);
    compare(changes, "name servers", want.nameServers, have.nameServers);
    compare(changes, "domains", want.domains, have.domains);
    compare(changes, "obfuscation", want.obfuscation, have.obfuscation);
    return changes;
}

// A group the Manager keeps without a rule has none of the rule's fields:
// each the file sets is a change.
void compareRule(Changes& changes, const std::optional<AccessControl>& wantRule,
                 const std::optional<AccessControl>& haveRule) {
    // A file that sets no rule for the group leaves the Manager's rule out of the comparison.
    if (!wantRule) return;
    const AccessControl& want = *wantRule;
    // A default AccessControl has every optional field empty, so each field the file sets compares
    // against no value and is reported from (none).
    const AccessControl have = haveRule.value_or(AccessControl{});
    compare(changes, "access control name", want.name, have.name);
    compare(changes, "access control enabled", want.enabled, have.enabled);
    compare(changes, "access control weekdays", want.weekdays, have.weekdays);
    compareTime(changes, "access control start time", want.startTime, have.startTime);
    compareTime(changes, "access control end time", want.endTime, have.endTime);
    compare(changes, "access control limit type", want.limitType, have.limitType);
    compare(changes, "access control period", want.period, have.period);
    compare(changes, "access control period unit", want.periodUnit, have.periodUnit);
    // The limit is printed with its unit: 500 becomes "500 MB" on either side of the change.
    compareBy(changes, "access control traffic limit", want.trafficLimitMB, have.trafficLimitMB,
              std::equal_to<>(), [](int64_t megabytes) { return fmt::format("{} MB", megabytes); });
}

Changes userGroupChanges(const UserGroup& want, const UserGroup& have) {
    Changes changes;
    compare(changes, "network groups", want.networkGroups, have.networkGroups);
    compareRule(changes, want.accessControl, have.accessControl);
    return changes;
}

Changes userChanges(const User& want, const User& have) {
    Changes changes;
    compare(changes, "group", want.group, have.group);
    compare(changes, kTypeLabel, want.type, have.type);
    // Expire times are shown through expiresText, the same text the state file writer uses, rather
    // than as a bare number.
    compareBy(changes, kExpiresLabel, want.expires, have.expires, std::equal_to<>(), expiresText);
    compare(changes, "device limit", want.deviceLimit, have.deviceLimit);
    compare(changes, "enforced MFA", want.enforcedMfa, have.enforcedMfa);
    return changes;
}

Changes serviceNodeChanges(const ServiceNode& want, const ServiceNode& have) {
    Changes changes;
    compare(changes, "address", want.address, have.address);
    compare(changes, "port range start", want.portRangeStart, have.portRangeStart);
    compare(changes, "port range end", want.portRangeEnd, have.portRangeEnd);
    compare(changes, "port auto change", want.portAutoChange, have.portAutoChange);
    compare(changes, "joined networks", want.joinedNetworks, have.joinedNetworks);
    return changes;
}

// A network group has nothing but its name: its networks name it.
Changes networkGroupChanges(const NetworkGroup&, const NetworkGroup&) { return {}; }

// The objects of one section desired manages, merged by name with live's.
template <typename Object, typename Compare>
void diffSection(std::vector<ObjectDiff>& diffs, Kind kind, const Section<Object>& desired,
                 const Section<Object>& live, Compare changesOf) {
    // A section the file omits is not managed, so nothing is reported for it, not even objects
    // that exist only on the Manager.
    if (!desired) return;
    const std::map<std::string, Object> none;
    // A live section that was never fetched acts as empty, so every desired object in it becomes
    // create.
    const std::map<std::string, Object>& have = live ? *live : none;
    auto want = desired->begin();
    auto there = have.begin();
    // Both maps are sorted by name, so one merged pass pairs them up. A name only in the file is
    // create, a name only on the Manager is notInFile, and a name in both is update or unchanged.
    // For example, file {a, c} against Manager {b, c} gives a create, b notInFile, and then
    // compares c.
    while (want != desired->end() || there != have.end()) {
        // When there is at end, want cannot also be at end because of the loop condition, so
        // want->first is valid here. The same holds for there in the next branch.
        if (there == have.end() || (want != desired->end() && want->first < there->first)) {
            diffs.push_back({kind, want->first, Verdict::create, {}});
            ++want;
        } else if (want == desired->end() || there->first < want->first) {
            diffs.push_back({kind, there->first, Verdict::notInFile, {}});
            ++there;
        } else {
            Changes changes = changesOf(want->second, there->second);
            const Verdict verdict = changes.empty() ? Verdict::unchanged : Verdict::update;
            diffs.push_back({kind, want->first, verdict, std::move(changes)});
            ++want;
            ++there;
        }
    }
}

// The references into a section the file leaves out, which the Manager
// must answer: each name it lacks is a problem.
class References {
public:
    // Keeps a reference to the caller's vector, which must outlive this object; check appends to
    // it.
    explicit References(std::vector<std::string>& problems) : problems_(problems) {}

    template <typename Target>
    void check(std::string_view owner, const std::string& ownerName, std::string_view target,
               const std::string& name, const Section<Target>& desired, const Section<Target>& live) {
        // Only references into a section the file leaves out are checked here. An empty name
        // refers to nothing.
        if (name.empty() || desired) return;
        // An absent live section fails just like a name it lacks: the reference cannot be
        // answered.
        if (live && live->contains(name)) return;
        problems_.push_back(formatEscaped("{} '{}' names {} '{}', which the Manager does not have", owner,
                                          ownerName, target, name));
    }

private:
    std::vector<std::string>& problems_;
};

void checkReferences(const Setup& desired, const Setup& live, std::vector<std::string>& problems) {
    References references(problems);
    // An absent section becomes an empty map, so its loop does nothing.
    for (const auto& [name, network] : desired.networks.value_or(std::map<std::string, Network>())) {
        references.check("network", name, "network group", network.networkGroup.value_or(""),
                         desired.networkGroups, live.networkGroups);
    }
    for (const auto& [name, group] : desired.userGroups.value_or(std::map<std::string, UserGroup>())) {
        for (const auto& networkGroup : group.networkGroups.value_or(Names())) {
            references.check("user group", name, "network group", networkGroup, desired.networkGroups,
                             live.networkGroups);
        }
    }
    for (const auto& [name, user] : desired.users.value_or(std::map<std::string, User>())) {
        references.check("user", name, "user group", user.group.value_or(""), desired.userGroups,
                         live.userGroups);
    }
    for (const auto& [name, node] : desired.serviceNodes.value_or(std::map<std::string, ServiceNode>())) {
        for (const auto& network : node.joinedNetworks.value_or(Names())) {
            references.check("service node", name, "network", network, desired.networks, live.networks);
        }
    }
}

// Whether a section of setup names anything through field.
template <typename Object, typename Field>
bool refersThrough(const Section<Object>& section, Field field) {
    // An absent section refers to nothing.
    if (!section) return false;
    return std::ranges::any_of(*section, [&field](const auto& entry) { return field(entry.second); });
}

}  // namespace

std::string_view kindWord(Kind kind) {
    switch (kind) {
        case Kind::networkGroup:
            return "network-group";
        case Kind::network:
            return "network";
        case Kind::userGroup:
            return "user-group";
        case Kind::user:
            return "user";
        case Kind::serviceNode:
            return "service-node";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::string changeText(const FieldChange& change) {
    return fmt::format("{} {} -> {}", change.label, change.from, change.to);
}

util::Error problemsError(const std::vector<std::string>& problems) {
    // Joins the problems with "; ", so {"a", "b"} becomes "a; b".
    return util::Error(fmt::format("{}", fmt::join(problems, "; ")));
}

Kinds kindsToFetch(const Setup& desired) {
    // Network groups must be fetched when the file manages them, or when any network or user group
    // in the file names one. checkReferences needs them to answer those names.
    const bool networksNameGroups = refersThrough(
        desired.networks, [](const Network& network) { return !network.networkGroup.value_or("").empty(); });
    const bool userGroupsNameGroups = refersThrough(desired.userGroups, [](const UserGroup& group) {
        return !group.networkGroups.value_or(Names()).empty();
    });
    const bool usersNameGroups =
        refersThrough(desired.users, [](const User& user) { return !user.group.value_or("").empty(); });
    // Networks are also fetched for service nodes, whose joined networks are checked against the
    // live networks. Users are fetched only when the file manages them, since nothing refers to a
    // user.
    return {.networkGroups = desired.networkGroups || networksNameGroups || userGroupsNameGroups,
            .networks = desired.networks || desired.serviceNodes,
            .userGroups = desired.userGroups || usersNameGroups,
            .users = desired.users.has_value(),
            .serviceNodes = desired.serviceNodes.has_value()};
}

util::Result<std::vector<ObjectDiff>> diffSetups(const Setup& desired, const Setup& live) {
    std::vector<std::string> problems;
    // References are checked first, but the sections are still diffed, so node-creation problems
    // join the same list.
    checkReferences(desired, live, problems);
    std::vector<ObjectDiff> diffs;
    diffSection(diffs, Kind::networkGroup, desired.networkGroups, live.networkGroups, networkGroupChanges);
    diffSection(diffs, Kind::network, desired.networks, live.networks, networkChanges);
    diffSection(diffs, Kind::userGroup, desired.userGroups, live.userGroups, userGroupChanges);
    diffSection(diffs, Kind::user, desired.users, live.users, userChanges);
    diffSection(diffs, Kind::serviceNode, desired.serviceNodes, live.serviceNodes, serviceNodeChanges);
    for (const ObjectDiff& diff : diffs) {
        // A service node found only in the file gets the verdict create, which cannot be carried
        // out, so it becomes a problem instead of a plan step.
        if (diff.kind == Kind::serviceNode && diff.verdict == Verdict::create) {
            problems.push_back(formatEscaped(
                "service node '{}' is not on the Manager, and the program creates none: a node joins by itself",
                diff.name));
        }
    }
    // Any problem discards every diff, and all the problems come back as one error.
    if (!problems.empty()) return problemsError(problems);
    return diffs;
}

}  // namespace kova::state
