// Networks and network groups. A network belongs to one network group at
// most; the group's members are the networks that name it.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "service/service.h"
#include "service/shared/error_status.h"
#include "service/shared/page_fill.h"
#include "service/shared/request_rules.h"
#include "service/shared/shared_messages.h"
#include "service/shared/words.h"

namespace devmanager {
namespace {

// Audit descriptors handed to call.audit by the mutating methods below. Each holds the action text
// and two words constants that the audit entry is filed under.
constexpr Operation kCreateNetwork{"create network", words::kNetworkManagement, words::kNormal};
constexpr Operation kUpdateNetwork{"update network", words::kNetworkManagement, words::kNormal};
constexpr Operation kDeleteNetwork{"delete network", words::kNetworkManagement, words::kLow};
constexpr Operation kCreateNetworkGroup{"create network group", words::kNetworkManagement, words::kNormal};
constexpr Operation kUpdateNetworkGroup{"update network group", words::kNetworkManagement, words::kNormal};
constexpr Operation kDeleteNetworkGroup{"delete network group", words::kNetworkManagement, words::kLow};

using Strings = google::protobuf::RepeatedPtrField<std::string>;

// Linear scan of a repeated field. Group create and update call it once per stored network, so
// their cost grows with the number of networks times the number of listed ids.
bool isAmong(const Strings& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The Manager's spelling of an algorithm named in any case, or empty.
std::string canonicalAlgorithm(std::string_view name) {
    // Compares lowercased forms, so "sm4", "Sm4" and the listed spelling all map to the same entry
    // of words::kEncryptionAlgorithms. The value that gets stored is therefore always the list's
    // own spelling.
    for (std::string_view algo : words::kEncryptionAlgorithms) {
        if (rules::lower(algo) == rules::lower(name)) return std::string(algo);
    }
    // Empty means that no listed algorithm matched. checkAlgorithm turns this into the
    // invalid-argument reply that lists the offered algorithms.
    return "";
}

// Expects the canonical spelling from canonicalAlgorithm, so the comparison with words::kSm4 holds
// whatever case the client sent. The bool is the request's switch, and it is checked against SM4
// only.
grpc::Status checkAlgorithm(const std::string& algorithm, bool obfuscation) {
    if (algorithm.empty()) {
        return invalidf("unknown encryption algorithm; this Manager offers {}",
                        fmt::join(words::kEncryptionAlgorithms, ", "));
    }
    if (algorithm == words::kSm4 && obfuscation) {
        return invalid("SM4 encryption algorithm does not support obfuscation");
    }
    return grpc::Status::OK;
}

// The lists of a create or update request; empty lists pass.
grpc::Status checkLists(const Strings& routed, const Strings& nameServers, const Strings& domains) {
    // Checking stops at the first bad entry, in the order routed networks, name servers, domains.
    // Only one error reaches the client, even when several lists are bad.
    for (const std::string& cidr : routed) {
        if (auto s = rules::checkCidr(cidr); !s.ok()) return s;
    }
    for (const std::string& server : nameServers) {
        if (auto s = rules::checkAddress("name server", server); !s.ok()) return s;
    }
    for (const std::string& domain : domains) {
        if (auto s = rules::checkDomain(domain); !s.ok()) return s;
    }
    return grpc::Status::OK;
}

// self is the network being renamed, so keeping its own name is not a conflict. NetworkCreate
// passes nullptr, which makes any existing network with that name a conflict.
grpc::Status checkNetworkName(State& state, const std::string& name, const Network* self) {
    if (auto s = rules::checkName("network name", name); !s.ok()) return s;
    const Network* other = state.networkByName(name);
    if (other && other != self) return conflictf("network '{}' already exists", name);
    return grpc::Status::OK;
}

grpc::Status checkGroupId(State& state, const std::string& id) {
    // An empty id means no group and passes; only a non-empty id must name a stored group.
    if (!id.empty() && !state.networkGroup(id)) return notFoundf("network group '{}' does not exist", id);
    return grpc::Status::OK;
}

void fillNetwork(const State& state, const Network& n, pb::Network::Info& info) {
    info.set_id(n.id);
    info.set_name(n.name);
    info.set_prop(n.prop);
    info.set_network_group_id(n.groupId);
    // Linear scan for the group's name. When groupId is empty or names no stored group, the group
    // name field stays unset.
    for (const NetworkGroup& g : state.networkGroups) {
        if (g.id == n.groupId) info.set_network_group_name(g.name);
    }
    uint32_t total = 0, available = 0;
    // Counts the service nodes whose joinedNetworks lists this network, and the online ones among
    // them. For example, three joined nodes with two online give avail 2 and total 3.
    for (const ServiceNode& node : state.serviceNodes) {
        if (std::find(node.joinedNetworks.begin(), node.joinedNetworks.end(), n.id) ==
            node.joinedNetworks.end()) {
            continue;
        }
        ++total;
        if (node.status == words::kOnline) ++available;
    }
    info.set_avail_service_num(available);
    info.set_total_service_num(total);
    for (const auto& r : n.routedNetworks) info.add_routed_networks(r);
    info.set_encryption_algo(n.encryption);
    for (const auto& s : n.nameServers) info.add_name_servers(s);
    for (const auto& d : n.domains) info.add_domains(d);
    info.set_obfuscation(n.obfuscation);
}

// Every network in ids must exist.
grpc::Status checkMembers(State& state, const Strings& ids) {
    // An empty list passes, and a repeated id is simply checked twice.
    for (const std::string& id : ids) {
        if (!state.network(id)) return notFoundf("network '{}' does not exist", id);
    }
    return grpc::Status::OK;
}

}  // namespace

grpc::Status DevManager::NetworkList(grpc::ServerContext* ctx, const pb::Network::ListRequest* req,
                                     pb::Network::List* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        // These pointers into call.state.networks stay valid because nothing is added to or
        // removed from the vector while the reply is built.
        std::vector<const Network*> matches;
        for (const Network& n : call.state.networks) {
            // A network must pass all three filters: its name contains the filter after case
            // folding, it passes rules::passesFilter for the requested groups, and its prop
            // matches exactly when a prop is given.
            if (rules::containsFolded(n.name, req->filter_name()) &&
                rules::passesFilter(req->network_groups(), n.groupId) &&
                (req->network_prop().empty() || req->network_prop() == n.prop)) {
                matches.push_back(&n);
            }
        }
        // fillPage receives every match along with the page and page size, and calls the lambda to
        // add each network it places in the reply.
        fillPage(*reply, req->page(), req->page_size(), matches,
                 [&](const Network* n) { fillNetwork(call.state, *n, *reply->add_networks()); });
        // The group filter options list every stored group, not only the groups of the matches, so
        // the options do not shrink as the filters narrow the result.
        for (const NetworkGroup& g : call.state.networkGroups) {
            addFilter(*reply->mutable_filter_network_groups(), g.id, g.name);
        }
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::NetworkCreate(grpc::ServerContext* ctx, const pb::Network::CreateRequest* req,
                                       pb::Network::Id* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        // The audit entry is opened before any check, so it comes first on every path, rejected
        // requests included. The new id is added later through auditDetail, once the network
        // exists.
        call.audit(kCreateNetwork, req->network_name());
        if (auto s = checkNetworkName(call.state, req->network_name(), nullptr); !s.ok()) return s;
        // Unlike an update, a create must carry at least one routed network, because the list
        // checks that follow accept an empty list.
        if (req->routed_networks().empty()) return invalid("a network needs at least one routed network");
        if (auto s = checkLists(req->routed_networks(), req->name_servers(), req->domains()); !s.ok())
            return s;
        const std::string algorithm = canonicalAlgorithm(req->encryption_algo());
        if (auto s = checkAlgorithm(algorithm, req->obfuscation()); !s.ok()) return s;
        // All checks run before the counter moves or any state changes, so a rejected request
        // consumes no id and leaves the stored networks as they were.
        if (auto s = checkGroupId(call.state, req->network_group_id()); !s.ok()) return s;

        Network n;
        // Post-increment: with nextNetworkId at 7, the new id is "7" and the counter becomes 8.
        n.id = std::to_string(call.state.counters.nextNetworkId++);
        n.name = req->network_name();
        // Every network made here gets words::kCustomProp, and NetworkList's prop filter compares
        // against this stored value.
        n.prop = std::string(words::kCustomProp);
        n.groupId = req->network_group_id();
        n.routedNetworks.assign(req->routed_networks().begin(), req->routed_networks().end());
        n.encryption = algorithm;
        n.nameServers.assign(req->name_servers().begin(), req->name_servers().end());
        n.domains.assign(req->domains().begin(), req->domains().end());
        n.obfuscation = req->obfuscation();
        n.createdAt = call.now;
        // The reply and the audit detail read n.id before the move below, since n can no longer be
        // read as a source afterwards.
        reply->set_id(n.id);
        call.auditDetail("id " + n.id);
        call.state.networks.push_back(std::move(n));
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::NetworkUpdate(grpc::ServerContext* ctx, const pb::Network::UpdateRequest* req,
                                       pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        // Opened before the lookup, so an update for an unknown id is audited too.
        call.audit(kUpdateNetwork, req->network_id());
        Network* n = call.state.network(req->network_id());
        if (!n) return notFoundf("network '{}' does not exist", req->network_id());
        // Empty fields are unset and keep their value; the obfuscation switch
        // always travels with the algorithm, so it is always taken.
        if (!req->network_name().empty()) {
            // n is passed as self, so a request that repeats the network's current name passes.
            if (auto s = checkNetworkName(call.state, req->network_name(), n); !s.ok()) return s;
        }
        // Each list is checked even when empty. An empty list passes here and, further down, keeps
        // the stored list.
        if (auto s = checkLists(req->routed_networks(), req->name_servers(), req->domains()); !s.ok())
            return s;
        // A request without an algorithm keeps the stored one, so the SM4 check still runs against
        // it with the request's switch. For example, a stored SM4 network is refused when the
        // switch is sent on, even if no algorithm is sent.
        const std::string algorithm =
            req->encryption_algo().empty() ? n->encryption : canonicalAlgorithm(req->encryption_algo());
        if (auto s = checkAlgorithm(algorithm, req->obfuscation()); !s.ok()) return s;
        if (auto s = checkGroupId(call.state, req->network_group_id()); !s.ok()) return s;

        // Writes begin only after every check has passed, so a refused update leaves the network
        // untouched.
        if (!req->network_name().empty()) n->name = req->network_name();
        if (!req->routed_networks().empty())
            n->routedNetworks.assign(req->routed_networks().begin(), req->routed_networks().end());
        if (!req->name_servers().empty())
            n->nameServers.assign(req->name_servers().begin(), req->name_servers().end());
        if (!req->domains().empty()) n->domains.assign(req->domains().begin(), req->domains().end());
        // An empty group id keeps the current group, so this method cannot take a network out of
        // its group. NetworkGroupUpdate and NetworkGroupDelete are the ones that clear it.
        if (!req->network_group_id().empty()) n->groupId = req->network_group_id();
        n->encryption = algorithm;
        // Taken whatever its value, so a request that leaves the switch false turns it off.
        n->obfuscation = req->obfuscation();
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::NetworkDelete(grpc::ServerContext* ctx, const pb::Network::Id* req, pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kDeleteNetwork, req->id());
        const Network* n = call.state.network(req->id());
        if (!n) return notFoundf("network '{}' does not exist", req->id());
        call.auditDetail("name " + n->name);
        // Collects the name of every service node that joined the network, so that the refusal can
        // name all of them at once.
        std::vector<std::string> nodes;
        for (const ServiceNode& node : call.state.serviceNodes) {
            if (std::find(node.joinedNetworks.begin(), node.joinedNetworks.end(), n->id) !=
                node.joinedNetworks.end()) {
                nodes.push_back(node.name);
            }
        }
        if (!nodes.empty()) {
            return refusedf("network '{}' is joined by service node(s) {}; take it off them first", n->name,
                            fmt::join(nodes, ", "));
        }
        // Erases by req->id() rather than through n, because n points into the vector being erased
        // from.
        std::erase_if(call.state.networks, [&](const Network& x) { return x.id == req->id(); });
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::NetworkGroupList(grpc::ServerContext* ctx, const pb::NetworkGroup::ListRequest* req,
                                          pb::NetworkGroup::List* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        std::vector<const NetworkGroup*> matches;
        for (const NetworkGroup& g : call.state.networkGroups) {
            // When networks are given, a group matches only if some stored network both names this
            // group and is among the requested ids. For example, requesting network "3" matches
            // only the group that network 3 belongs to, and a group without networks never
            // matches.
            const bool holds =
                req->networks().empty() ||
                std::any_of(call.state.networks.begin(), call.state.networks.end(), [&](const Network& n) {
                    return n.groupId == g.id && isAmong(req->networks(), n.id);
                });
            if (holds && rules::containsFolded(g.name, req->filter_name())) matches.push_back(&g);
        }
        fillPage(*reply, req->page(), req->page_size(), matches, [&](const NetworkGroup* g) {
            fillNetworkGroup(call.state, *g, *reply->add_network_groups());
        });
        // The filter options list every stored network, whatever the filters matched.
        for (const Network& n : call.state.networks)
            addFilter(*reply->mutable_filter_networks(), n.id, n.name);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::NetworkGroupCreate(grpc::ServerContext* ctx,
                                            const pb::NetworkGroup::CreateRequest* req,
                                            pb::NetworkGroup::Id* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kCreateNetworkGroup, req->group_name());
        if (auto s = rules::checkName("network group name", req->group_name()); !s.ok()) return s;
        // Name conflicts are checked before members, so a taken name is reported even when the
        // member list is also wrong.
        if (call.state.networkGroupByName(req->group_name())) {
            return conflictf("network group '{}' already exists", req->group_name());
        }
        if (auto s = checkMembers(call.state, req->networks()); !s.ok()) return s;
        // Same post-increment scheme as network ids, but on its own counter, and run only after
        // all checks have passed.
        const std::string id = std::to_string(call.state.counters.nextNetworkGroupId++);
        call.state.networkGroups.push_back({id, req->group_name(), call.now});
        // A listed network moves into the new group and leaves any group it was in, since a
        // network holds only one groupId.
        for (Network& n : call.state.networks) {
            if (isAmong(req->networks(), n.id)) n.groupId = id;
        }
        reply->set_id(id);
        call.auditDetail("id " + id);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::NetworkGroupUpdate(grpc::ServerContext* ctx,
                                            const pb::NetworkGroup::UpdateRequest* req, pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kUpdateNetworkGroup, req->group_id());
        NetworkGroup* group = call.state.networkGroup(req->group_id());
        if (!group) return notFoundf("network group '{}' does not exist", req->group_id());
        // An empty name keeps the old one; the member list is always whole.
        if (!req->group_name().empty()) {
            if (auto s = rules::checkName("network group name", req->group_name()); !s.ok()) return s;
            // The group may keep its own name; only another group holding that name is a conflict.
            const NetworkGroup* other = call.state.networkGroupByName(req->group_name());
            if (other && other != group)
                return conflictf("network group '{}' already exists", req->group_name());
        }
        // Checked before the rename, so a bad member list leaves the name unchanged as well.
        if (auto s = checkMembers(call.state, req->networks()); !s.ok()) return s;
        if (!req->group_name().empty()) group->name = req->group_name();
        // Sets membership to exactly the listed networks. For example, group 5 holding networks 1
        // and 2, with a request listing 2 and 3, ends with 2 and 3: network 1 is left without a
        // group and network 3 is taken from its old group. An empty list empties the group.
        for (Network& n : call.state.networks) {
            if (isAmong(req->networks(), n.id)) {
                n.groupId = group->id;
            } else if (n.groupId == group->id) {
                n.groupId.clear();
            }
        }
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::NetworkGroupDelete(grpc::ServerContext* ctx, const pb::NetworkGroup::Id* req,
                                            pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kDeleteNetworkGroup, req->id());
        const NetworkGroup* group = call.state.networkGroup(req->id());
        if (!group) return notFoundf("network group '{}' does not exist", req->id());
        call.auditDetail("name " + group->name);
        std::vector<std::string> users;
        // Any user group that grants this network group blocks the deletion, and all such group
        // names are gathered for the refusal.
        for (const UserGroup& g : call.state.userGroups) {
            if (std::find(g.networkGroupIds.begin(), g.networkGroupIds.end(), group->id) !=
                g.networkGroupIds.end()) {
                users.push_back(g.name);
            }
        }
        if (!users.empty()) {
            return refusedf("network group '{}' is granted to user group(s) {}; revoke it there first",
                            group->name, fmt::join(users, ", "));
        }
        // Its networks stay, without a group.
        for (Network& n : call.state.networks) {
            // Clearing happens before the group is erased, so no network is left naming a group
            // that no longer exists.
            if (n.groupId == req->id()) n.groupId.clear();
        }
        // Matches by req->id(), since group points into the vector being erased from.
        std::erase_if(call.state.networkGroups, [&](const NetworkGroup& g) { return g.id == req->id(); });
        return grpc::Status::OK;
    });
}

}  // namespace devmanager
