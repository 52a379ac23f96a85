// User groups: the network groups they are granted, their members and their
// access-control rule. A user belongs to one group at most.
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

// Audit descriptors for this file's write methods: a display name, the event type the entry falls
// under, and its risk level. Deleting a group carries the low level, while creating and updating
// carry the normal level.
constexpr Operation kCreateUserGroup{"create user group", words::kUserManagement, words::kNormal};
constexpr Operation kUpdateUserGroup{"update user group", words::kUserManagement, words::kNormal};
constexpr Operation kDeleteUserGroup{"delete user group", words::kUserManagement, words::kLow};

// Checks an access-control rule in which empty strings and zeros mean unset, so an empty rule
// passes. Weekdays are either absent or exactly seven flags. Once either clock time is given, both
// go through rules::clockSeconds and both must parse. Equal times pass, so 09:00:00 to 09:00:00 is
// accepted, while 18:00:00 to 08:00:00 is refused. Limit type and period unit must come from their
// word lists when set. A zero period or limit is allowed.
grpc::Status checkRule(const pb::AccessControl::Info& info) {
    const auto& time = info.time_rule();
    if (time.weekdays_size() != 0 && time.weekdays_size() != 7) {
        return invalid("weekdays must hold seven flags, Monday first");
    }
    if (!time.start_time().empty() || !time.end_time().empty()) {
        const auto start = rules::clockSeconds(time.start_time());
        const auto end = rules::clockSeconds(time.end_time());
        if (!start || !end) return invalid("start and end time must be clock times HH:MM:SS");
        if (*start > *end) return invalid("start time cannot be later than end time");
    }
    const auto& traffic = info.traffic_rule();
    if (!traffic.limit_type().empty() && !words::contains(words::kLimitTypes, traffic.limit_type())) {
        return invalidf("invalid limit type '{}'", traffic.limit_type());
    }
    if (!traffic.period_unit().empty() && !words::contains(words::kPeriodUnits, traffic.period_unit())) {
        return invalidf("invalid period unit '{}'", traffic.period_unit());
    }
    if (traffic.period_length() < 0 || traffic.traffic_limit_bytes() < 0) {
        return invalid("period and traffic limit cannot be negative");
    }
    return grpc::Status::OK;
}

// The parts that create and update share: the granted network groups must
// exist, members must be regular users, the rule must hold.
template <typename Request>
grpc::Status checkGroupRequest(Call& call, const Request& req) {
    // The checks run in order (grants, then members, then the rule), and the first failure is
    // returned, so a request with several problems reports only the earliest one.
    for (const std::string& id : req.network_groups()) {
        if (!call.state.networkGroup(id)) return notFoundf("network group '{}' does not exist", id);
    }
    for (const std::string& username : req.group_users()) {
        const Account* account = call.state.account(username);
        if (!account) return notFoundf("user '{}' does not exist", username);
        // Administrator accounts cannot be members. Every listed username must also exist, and
        // assignMembers later relies on that when it dereferences the lookup.
        if (!words::isRegularType(account->accountType)) {
            return invalidf("'{}' is an administrator; user groups hold regular users", username);
        }
    }
    return checkRule(req.access_control());
}

// Makes the listed users members of group; users of another group are
// skipped, and named in the audit detail.
template <typename Request>
void assignMembers(Call& call, const std::string& group, const Request& req) {
    // Users already in this group are rewritten and get a fresh updatedAt, and users with no group
    // join it. For example, if alice is in sales and the request names her for ops, she stays in
    // sales and the detail reads "skipped members of other groups: alice (in sales)".
    std::vector<std::string> skipped;
    for (const std::string& username : req.group_users()) {
        // The lookup is not checked here, because callers run checkGroupRequest first, and it
        // refuses any username without an account.
        Account& account = *call.state.account(username);
        if (!account.userGroup.empty() && account.userGroup != group) {
            skipped.push_back(fmt::format("{} (in {})", username, account.userGroup));
            continue;
        }
        account.userGroup = group;
        account.updatedAt = call.now;
    }
    if (!skipped.empty())
        call.auditDetail(fmt::format("skipped members of other groups: {}", fmt::join(skipped, ", ")));
}

// Scans every account, because membership is stored on each account and not on the group record.
std::size_t memberCount(const State& state, const std::string& group) {
    return static_cast<std::size_t>(std::count_if(state.accounts.begin(), state.accounts.end(),
                                                  [&](const Account& a) { return a.userGroup == group; }));
}

}  // namespace

// Keeps the groups that grant at least one of the requested network groups (or all groups when
// none are requested) and whose name matches filter_name through rules::containsFolded. The
// callback given to fillPage fills one group's entry. The filter options list every network group,
// not only those of the matches.
grpc::Status DevManager::UserGroupList(grpc::ServerContext* ctx, const pb::UserGroup::ListRequest* req,
                                       pb::UserGroup::List* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        std::vector<const UserGroup*> matches;
        for (const UserGroup& g : call.state.userGroups) {
            const bool granted =
                req->network_groups().empty() ||
                std::any_of(g.networkGroupIds.begin(), g.networkGroupIds.end(), [&](const std::string& id) {
                    return std::find(req->network_groups().begin(), req->network_groups().end(), id) !=
                           req->network_groups().end();
                });
            if (granted && rules::containsFolded(g.name, req->filter_name())) matches.push_back(&g);
        }
        fillPage(*reply, req->page(), req->page_size(), matches, [&](const UserGroup* g) {
            auto* info = reply->add_user_groups();
            info->set_group_name(g->name);
            for (const std::string& id : g->networkGroupIds) {
                // Granted ids that no longer resolve to a network group are left out of the entry
                // rather than failing the listing.
                if (const NetworkGroup* ng = call.state.networkGroup(id)) {
                    fillNetworkGroup(call.state, *ng, *info->add_network_groups());
                }
            }
            // Members are found by scanning all accounts, since the group holds no member list.
            for (const Account& a : call.state.accounts) {
                if (a.userGroup == g->name) info->add_group_users(a.username);
            }
            fillRule(g->rule, *info->add_access_control());
        });
        for (const NetworkGroup& ng : call.state.networkGroups) {
            addFilter(*reply->mutable_filter_network_groups(), ng.id, ng.name);
        }
        return grpc::Status::OK;
    });
}

// call.audit comes before every check, so it precedes each early return. The group is stored
// before assignMembers runs, and members of another group are skipped rather than failing the
// creation.
grpc::Status DevManager::UserGroupCreate(grpc::ServerContext* ctx, const pb::UserGroup::CreateRequest* req,
                                         pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kCreateUserGroup, req->group_name());
        if (auto status = rules::checkUserGroupName(req->group_name()); !status.ok()) return status;
        if (call.state.userGroup(req->group_name()))
            return conflictf("user group '{}' already exists", req->group_name());
        if (auto status = checkGroupRequest(call, *req); !status.ok()) return status;
        call.state.userGroups.push_back({req->group_name(),
                                         {req->network_groups().begin(), req->network_groups().end()},
                                         toRule(req->access_control()),
                                         call.now});
        assignMembers(call, req->group_name(), *req);
        return grpc::Status::OK;
    });
}

// Replaces the member list. Accounts in this group that the request no longer lists are cleared
// first, and then the listed ones are assigned. With alice and bob in the group and a request
// naming bob and carol, alice loses the group, bob stays, and carol joins unless she belongs to
// another group.
grpc::Status DevManager::UserGroupUpdate(grpc::ServerContext* ctx, const pb::UserGroup::UpdateRequest* req,
                                         pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kUpdateUserGroup, req->group_name());
        // Every check runs before any change, so a refused update leaves grants, rule and members
        // as they were.
        UserGroup* group = call.state.userGroup(req->group_name());
        if (!group) return notFoundf("user group '{}' does not exist", req->group_name());
        if (auto status = checkGroupRequest(call, *req); !status.ok()) return status;
        // The request carries the whole group: grants, rule and member list.
        group->networkGroupIds.assign(req->network_groups().begin(), req->network_groups().end());
        group->rule = toRule(req->access_control());
        for (Account& a : call.state.accounts) {
            const bool listed = std::find(req->group_users().begin(), req->group_users().end(), a.username) !=
                                req->group_users().end();
            if (a.userGroup == group->name && !listed) a.userGroup.clear();
        }
        assignMembers(call, group->name, *req);
        return grpc::Status::OK;
    });
}

// Deletion is refused while any account still names the group, so no account is left pointing at a
// removed group. erase_if then removes the record by name.
grpc::Status DevManager::UserGroupDelete(grpc::ServerContext* ctx, const pb::UserGroup::Name* req,
                                         pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kDeleteUserGroup, req->group_name());
        if (!call.state.userGroup(req->group_name()))
            return notFoundf("user group '{}' does not exist", req->group_name());
        if (const auto members = memberCount(call.state, req->group_name()); members != 0) {
            return refusedf("user group '{}' still has {} members; move or delete them first",
                            req->group_name(), members);
        }
        std::erase_if(call.state.userGroups, [&](const UserGroup& g) { return g.name == req->group_name(); });
        return grpc::Status::OK;
    });
}

}  // namespace devmanager
