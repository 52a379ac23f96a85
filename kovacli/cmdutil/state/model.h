// The access setup of the Manager as plain values, the way the state file
// holds it ("configuration as code"): network groups, networks, user groups
// with their access-control rule, users and service nodes, each known by its
// name. A Setup comes from the file (read_file.h) or from the Manager
// (fetch.h) and is written as the file (write_file.h); what to change is
// worked out by comparing two of them.
//
// A section left out of the file is not managed: its optional is empty. So
// is a field the file does not mention: it keeps its live value. A Setup
// fetched from the Manager has every field set. Sets of names are kept
// sorted by byte value, each name once (sortedNames), so that two sets
// compare equal exactly when they hold the same names.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cmdutil/rules/user_group_rules.h"
#include "yaml/strict.h"

namespace kova::state {

// A set of names: sorted by byte value, each once.
using Names = std::vector<std::string>;

inline Names sortedNames(Names names) {
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Every object carries where the file names it (its key's place), for the
// messages about it; {0, 0} for one fetched from the Manager. The ids are
// the Manager's, set on fetched objects alone. Objects compare equal when
// every field does, these included.

struct NetworkGroup {
    std::string id;
    yaml::Mark mark;

    bool operator==(const NetworkGroup&) const = default;
};

struct Network {
    std::optional<std::string> networkGroup;  // a network group's name; "" for none
    std::optional<Names> routedNetworks;
    std::optional<std::string> encryption;  // the algorithm's name, as the Manager spells it
    std::optional<Names> nameServers;
    std::optional<Names> domains;
    std::optional<bool> obfuscation;
    std::string id;
    yaml::Mark mark;

    bool operator==(const Network&) const = default;
};

// The one access-control rule of a user group, as user-group create and
// update send it (AccessControlRule).
struct AccessControl {
    std::optional<std::string> name;
    std::optional<bool> enabled;
    std::optional<Weekdays> weekdays;
    std::optional<std::string> startTime;  // as written: "08:00:00", or "" for no window
    std::optional<std::string> endTime;
    std::optional<std::string> limitType;
    std::optional<int64_t> period;
    std::optional<std::string> periodUnit;
    std::optional<int64_t> trafficLimitMB;

    bool operator==(const AccessControl&) const = default;
};

struct UserGroup {
    std::optional<Names> networkGroups;  // network groups' names
    // Fetched: nullopt for a group the Manager keeps without a rule.
    std::optional<AccessControl> accessControl;
    // Fetched alone: the members, which an update of the group must send
    // back (it replaces them). A user's group is written under the user.
    Names members;
    yaml::Mark mark;

    bool operator==(const UserGroup&) const = default;
};

struct User {
    std::optional<std::string> group;  // a user group's name; "" for none
    std::optional<std::string> type;   // regularUser or shortTermUser
    std::optional<int64_t> expires;    // Unix seconds; 0: never
    std::optional<int64_t> deviceLimit;
    std::optional<bool> enforcedMfa;
    yaml::Mark mark;

    bool operator==(const User&) const = default;
};

// Service nodes are only ever updated: the program creates and deletes none.
struct ServiceNode {
    std::optional<std::string> address;
    std::optional<uint64_t> portRangeStart;
    std::optional<uint64_t> portRangeEnd;
    std::optional<bool> portAutoChange;
    std::optional<Names> joinedNetworks;  // networks' names
    std::string id;
    yaml::Mark mark;

    bool operator==(const ServiceNode&) const = default;
};

// A section: the objects by name, or nullopt where the setup leaves the
// kind out (not managed).
template <typename Object>
using Section = std::optional<std::map<std::string, Object>>;

struct Setup {
    Section<NetworkGroup> networkGroups;
    Section<Network> networks;
    Section<UserGroup> userGroups;
    Section<User> users;
    Section<ServiceNode> serviceNodes;

    bool operator==(const Setup&) const = default;
};

}  // namespace kova::state
