/*
 * Reads the Manager's live setup, for the kinds asked for, into the same name-keyed model the
 * state file uses. Each fetch function pages through one listing with fetchAll, converts every
 * item to the model type with its Of function, and files it by name with addNamed, which refuses a
 * name already taken. fetchSetup loads the access token once and calls the fetches in order.
 * Networks come before service nodes, because a node's joined networks arrive as ids that are
 * turned into names through the fetched networks. Name lists are sorted on the way in, so the
 * Manager's listing order is not carried into the model.
 */
#include "cmdutil/state/fetch.h"

#include <string_view>
#include <utility>

#include "cmdutil/account_types.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/paging.h"
#include "cmdutil/split.h"

namespace kova::state {
namespace {

// Every item of a listing, through the walk the list commands' --all takes.
template <typename Req, typename Resp, typename Items>
util::Result<Resp> fetchAll(App& app, const std::string& accessToken, Req request,
                            const Listing<Req, Resp, Items>& listing, uint64_t pageSize) {
    // Pages of pageSize are requested through pageCaller with the one access token. listing.items
    // names the repeated field the pages are gathered into, and the walk writes to std::cerr.
    return fetchAllPages(std::move(request), pageSize, pageCaller(app, accessToken, listing), listing.items,
                         std::cerr, showWalkProgress(false));
}

// Adds object under name, or refuses a name the section has already:
// taken(id of the one there) says so.
template <typename Object, typename Taken>
util::Status addNamed(std::map<std::string, Object>& section, const std::string& name, Object object,
                      Taken taken) {
    // try_emplace inserts only when the name is new. On a clash the first object stays and taken
    // receives it, so the error can name both entries.
    auto [there, added] = section.try_emplace(name, std::move(object));
    if (added) return {};
    return taken(there->second);
}

util::Error sameNameError(std::string_view kinds, const std::string& name, const std::string& firstId,
                          const std::string& secondId) {
    // For example: "two networks are named 'x' (ids 1 and 2)". The state file keys objects by
    // name, so the fetch stops rather than keeping one of them.
    return util::Error(
        formatEscaped("two {} are named '{}' (ids {} and {}): rename one, as the state file "
                      "knows them by name",
                      kinds, name, firstId, secondId));
}

// Used for user groups and users, whose model holds no id, so only the name is given.
util::Error listedTwiceError(std::string_view kind, const std::string& name) {
    return util::Error(formatEscaped("the Manager lists {} '{}' twice", kind, name));
}

util::Result<std::map<std::string, NetworkGroup>> fetchNetworkGroups(App& app, const std::string& token,
                                                                     uint64_t pageSize) {
    // The list call, its failure message, and the accessor of the repeated field that fetchAll
    // collects into.
    const Listing listing{&ManagerClient::NetworkGroupList,
                          "failed to get network group list",
                          {},
                          &pb::NetworkGroup::List::mutable_network_groups};
    auto reply = fetchAll(app, token, pb::NetworkGroup::ListRequest(), listing, pageSize);
    if (!reply.ok()) return reply.error();
    std::map<std::string, NetworkGroup> groups;
    for (const auto& group : reply->network_groups()) {
        // A network group keeps only its id; the name is the key.
        auto added = addNamed(groups, group.name(), NetworkGroup{.id = group.id(), .mark = {}},
                              [&](const NetworkGroup& there) {
                                  return sameNameError("network groups", group.name(), there.id, group.id());
                              });
        if (!added.ok()) return added.error();
    }
    return groups;
}

template <typename Strings>
Names namesOf(const Strings& strings) {
    // Copies any range of strings into Names and sorts it.
    return sortedNames(Names(strings.begin(), strings.end()));
}

Network networkOf(const pb::Network::Info& info) {
    // Every field is filled, so any field the file sets has a live value to compare against.
    return {.networkGroup = info.network_group_name(),
            .routedNetworks = namesOf(info.routed_networks()),
            .encryption = info.encryption_algo(),
            .nameServers = namesOf(info.name_servers()),
            .domains = namesOf(info.domains()),
            .obfuscation = info.obfuscation(),
            .id = info.id(),
            .mark = {}};
}

util::Result<std::map<std::string, Network>> fetchNetworks(App& app, const std::string& token,
                                                           uint64_t pageSize) {
    const Listing listing{
        &ManagerClient::NetworkList, "failed to get network list", {}, &pb::Network::List::mutable_networks};
    auto reply = fetchAll(app, token, pb::Network::ListRequest(), listing, pageSize);
    if (!reply.ok()) return reply.error();
    std::map<std::string, Network> networks;
    for (const auto& info : reply->networks()) {
        auto added = addNamed(networks, info.name(), networkOf(info), [&](const Network& there) {
            return sameNameError("networks", info.name(), there.id, info.id());
        });
        if (!added.ok()) return added.error();
    }
    return networks;
}

// The rule as the file holds it: the seven days the Manager lists first
// (any it leaves out unset), the limit in whole MB (rounded down, should
// another client have set bytes that are no whole MB).
AccessControl accessControlOf(const pb::AccessControl::Info& rule) {
    // Value-initialized, so days the Manager does not list stay unset. Days beyond the seventh are
    // ignored by the loop bound.
    Weekdays weekdays{};
    const auto& days = rule.time_rule().weekdays();
    for (std::size_t i = 0; i < weekdays.size() && i < static_cast<std::size_t>(days.size()); ++i) {
        weekdays[i] = days[static_cast<int>(i)];
    }
    const auto& traffic = rule.traffic_rule();
    return {.name = rule.name(),
            .enabled = rule.enabled(),
            .weekdays = weekdays,
            .startTime = rule.time_rule().start_time(),
            .endTime = rule.time_rule().end_time(),
            .limitType = traffic.limit_type(),
            .period = traffic.period_length(),
            .periodUnit = traffic.period_unit(),
            .trafficLimitMB = traffic.traffic_limit_bytes() / kBytesPerMB};
}

util::Result<UserGroup> userGroupOf(const pb::UserGroup::Info& info) {
    // The model holds at most one rule per group, so a second one cannot be represented and the
    // fetch fails.
    if (info.access_control_size() > 1) {
        return util::Error(
            formatEscaped("user group '{}' has {} access-control rules; the state file holds one",
                          info.group_name(), info.access_control_size()));
    }
    Names networkGroups;
    // Network groups arrive as objects and are kept by name only.
    for (const auto& group : info.network_groups()) networkGroups.push_back(group.name());
    UserGroup group{.networkGroups = sortedNames(std::move(networkGroups)),
                    .accessControl = std::nullopt,
                    .members = namesOf(info.group_users()),
                    .mark = {}};
    // With no rule, accessControl stays nullopt, which diff treats as a rule with no fields set.
    if (!info.access_control().empty()) group.accessControl = accessControlOf(info.access_control(0));
    return group;
}

util::Result<std::map<std::string, UserGroup>> fetchUserGroups(App& app, const std::string& token,
                                                               uint64_t pageSize) {
    const Listing listing{&ManagerClient::UserGroupList,
                          "failed to get user group list",
                          {},
                          &pb::UserGroup::List::mutable_user_groups};
    auto reply = fetchAll(app, token, pb::UserGroup::ListRequest(), listing, pageSize);
    if (!reply.ok()) return reply.error();
    std::map<std::string, UserGroup> groups;
    for (const auto& info : reply->user_groups()) {
        auto group = userGroupOf(info);
        if (!group.ok()) return group.error();
        auto added = addNamed(groups, info.group_name(), std::move(*group), [&](const UserGroup&) {
            return listedTwiceError("user group", info.group_name());
        });
        if (!added.ok()) return added.error();
    }
    return groups;
}

util::Result<User> userOf(const pb::User::List::Content& content) {
    const auto& groups = content.user_group();
    // The model holds one group per user. More than one is refused with the groups listed, such as
    // "[a b]".
    if (groups.size() > 1) {
        return util::Error(formatEscaped("user '{}' is in {} user groups ({}); the state file holds one",
                                         content.username(), groups.size(), formatList(groups)));
    }
    // A user in no group gets an empty group name, which checkReferences skips.
    return User{.group = groups.empty() ? "" : groups[0],
                .type = content.account_type(),
                .expires = content.expire_at(),
                .deviceLimit = content.device_limit(),
                .enforcedMfa = content.enforced_mfa(),
                .mark = {}};
}

util::Result<std::map<std::string, User>> fetchUsers(App& app, const std::string& token, uint64_t pageSize) {
    const Listing listing{
        &ManagerClient::RegularUserList, "failed to get user list", {}, &pb::User::List::mutable_users};
    pb::User::ListRequest request;
    // Only regular and short-term accounts are listed, the kinds the state file handles.
    request.add_account_type(std::string(kRegularUser));
    request.add_account_type(std::string(kShortTermUser));
    auto reply = fetchAll(app, token, std::move(request), listing, pageSize);
    if (!reply.ok()) return reply.error();
    std::map<std::string, User> users;
    for (const auto& content : reply->users()) {
        auto user = userOf(content);
        if (!user.ok()) return user.error();
        auto added = addNamed(users, content.username(), std::move(*user),
                              [&](const User&) { return listedTwiceError("user", content.username()); });
        if (!added.ok()) return added.error();
    }
    return users;
}

// The networks' names by id.
std::map<std::string, std::string> networkNames(const std::map<std::string, Network>& networks) {
    std::map<std::string, std::string> names;
    // Inverts the map to id → name, for turning the ids a service node gives into names.
    for (const auto& [name, network] : networks) names.emplace(network.id, name);
    return names;
}

util::Result<ServiceNode> serviceNodeOf(const pb::ServiceNode::Info& node,
                                        const std::map<std::string, std::string>& networkNames) {
    const auto& config = node.config();
    Names joined;
    // Each joined id must match a fetched network. One that does not is an error, not a silently
    // dropped name.
    for (const auto& id : config.joined_networks()) {
        const auto name = networkNames.find(id);
        if (name == networkNames.end()) {
            return util::Error(
                formatEscaped("service node '{}' joins network '{}', which the Manager does not list",
                              config.service_name(), id));
        }
        joined.push_back(name->second);
    }
    return ServiceNode{.address = config.service_address(),
                       .portRangeStart = config.port_range_start(),
                       .portRangeEnd = config.port_range_end(),
                       .portAutoChange = config.port_auto_change(),
                       .joinedNetworks = sortedNames(std::move(joined)),
                       .id = node.id(),
                       .mark = {}};
}

util::Result<std::map<std::string, ServiceNode>> fetchServiceNodes(
    App& app, const std::string& token, uint64_t pageSize,
    const std::map<std::string, std::string>& networkNames) {
    const Listing listing{&ManagerClient::ServiceNodeList,
                          "failed to get service node list",
                          {},
                          &pb::ServiceNode::List::mutable_service_nodes};
    auto reply = fetchAll(app, token, pb::ServiceNode::ListRequest(), listing, pageSize);
    if (!reply.ok()) return reply.error();
    std::map<std::string, ServiceNode> nodes;
    for (const auto& info : reply->service_nodes()) {
        // A node without a config is skipped: its name and every compared field come from the
        // config.
        if (!info.has_config()) continue;
        auto node = serviceNodeOf(info, networkNames);
        if (!node.ok()) return node.error();
        const std::string& name = info.config().service_name();
        auto added = addNamed(nodes, name, std::move(*node), [&](const ServiceNode& there) {
            return sameNameError("service nodes", name, there.id, info.id());
        });
        if (!added.ok()) return added.error();
    }
    return nodes;
}

// Puts a fetched section into place, or gives its error.
template <typename Object>
util::Status keep(util::Result<std::map<std::string, Object>> fetched, Section<Object>& section) {
    // An error leaves section as it was.
    if (!fetched.ok()) return fetched.error();
    section = std::move(*fetched);
    return {};
}

}  // namespace

util::Result<Setup> fetchSetup(App& app, const Kinds& kinds, uint64_t pageSize) {
    // One token load serves every listing below, and fails the whole fetch if it cannot be loaded.
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    const std::string& token = tokens->accessToken;
    Setup setup;
    if (kinds.networkGroups) {
        if (auto st = keep(fetchNetworkGroups(app, token, pageSize), setup.networkGroups); !st.ok()) {
            return st.error();
        }
    }
    // Held locally because networks are fetched whenever service nodes are, even when the caller
    // did not ask for networks.
    Section<Network> networks;
    if (kinds.networks || kinds.serviceNodes) {
        if (auto st = keep(fetchNetworks(app, token, pageSize), networks); !st.ok()) return st.error();
    }
    if (kinds.userGroups) {
        if (auto st = keep(fetchUserGroups(app, token, pageSize), setup.userGroups); !st.ok())
            return st.error();
    }
    if (kinds.users) {
        if (auto st = keep(fetchUsers(app, token, pageSize), setup.users); !st.ok()) return st.error();
    }
    if (kinds.serviceNodes) {
        // networks has a value here: it was fetched whenever serviceNodes is set, and a failed
        // fetch already returned.
        auto nodes = fetchServiceNodes(app, token, pageSize, networkNames(*networks));
        if (auto st = keep(std::move(nodes), setup.serviceNodes); !st.ok()) return st.error();
    }
    // Networks enter the result only when asked for; otherwise they served only to name the nodes'
    // networks.
    if (kinds.networks) setup.networks = std::move(networks);
    return setup;
}

}  // namespace kova::state
