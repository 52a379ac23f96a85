/*
 * Builds shell completions for ids and names the Manager holds. Each completion makes one list
 * call with the stored token, asking for the first page of up to kFirstPageSize entries (the audit
 * template list is one unpaged call), and turns each returned row into a candidate value with a
 * description. When the value is a comma list, the items typed so far are kept in front of every
 * candidate and are not offered again. No sign-in or a failed call gives no candidates, never an
 * error.
 */
#include "cmdutil/id_completion.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "client/call.h"
#include "cmdutil/account_types.h"
#include "cmdutil/split.h"

namespace kova {
namespace {

using Candidates = std::vector<cli::Candidate>;

// Only this one page is asked for, so entries past the first 1000 are never offered.
constexpr uint64_t kFirstPageSize = 1000;

// The reply of one list call on the stored access token, or nothing when
// there is no usable sign-in or the call fails. Tokens are only read: an
// expired one is not refreshed here.
template <typename Req, typename Resp>
std::optional<Resp> fetch(App& app, Method<Req, Resp> method, const Req& request) {
    Resp reply;
    auto status = callAuthorizedForStatus(app, method, request, reply);
    // A token store failure and a failed call both come out as nullopt, so completion just offers
    // nothing.
    if (!status.ok() || !status->ok()) return std::nullopt;
    return reply;
}

// In a comma list only the last item is being typed: the ones before it
// stay in front of every candidate and are not offered again.
Candidates completeLastItem(Candidates candidates, const std::string& toComplete) {
    // Only the text after the last comma is being typed. For example, "n1,n2,n" gives head
    // "n1,n2," and given {"n1", "n2"}: candidate "n3" becomes "n1,n2,n3", while "n1" is dropped.
    const size_t lastComma = toComplete.rfind(',');
    if (lastComma == std::string::npos) return candidates;
    const std::string head = toComplete.substr(0, lastComma + 1);
    // Empty items are filtered out, so "n1,,n" counts only "n1" as given.
    const std::vector<std::string> given = splitFilterEmpty(head, ',');
    Candidates out;
    for (cli::Candidate& candidate : candidates) {
        if (std::ranges::find(given, candidate.value) != given.end()) continue;
        candidate.value = head + candidate.value;
        out.push_back(std::move(candidate));
    }
    return out;
}

// The one shape of every completion here: a list call, the reply's rows,
// one candidate per row. The framework keeps those that start with the
// typed text.
template <typename Req, typename Resp, typename RowsOf, typename ToCandidate>
cli::CompletionFunc completeFromList(App& app, Method<Req, Resp> method, Req request, Values values,
                                     RowsOf rowsOf, ToCandidate toCandidate) {
    // The request is moved into the closure and sent unchanged on every completion; app is held by
    // reference.
    return [&app, method, request = std::move(request), values, rowsOf, toCandidate](
               cli::Command&, const cli::Args&, const std::string& toComplete) {
        Candidates candidates;
        const std::optional<Resp> reply = fetch(app, method, request);
        if (!reply) return candidates;
        for (const auto& row : rowsOf(*reply)) candidates.push_back(toCandidate(row));
        // With Values::one the candidates go out as they came, whole values only.
        return values == Values::commaList ? completeLastItem(std::move(candidates), toComplete) : candidates;
    };
}

template <typename Req>
Req firstPage() {
    Req request;
    request.set_page(1);
    request.set_page_size(kFirstPageSize);
    return request;
}

// Each account type is added to the request's repeated filter, so only users of those types are
// listed.
pb::User::ListRequest firstPageOfUsers(std::initializer_list<std::string_view> accountTypes) {
    auto request = firstPage<pb::User::ListRequest>();
    for (std::string_view type : accountTypes) request.add_account_type(std::string(type));
    return request;
}

}  // namespace

cli::CompletionFunc completeNetworkIds(App& app, Values values) {
    return completeFromList(
        app, &ManagerClient::NetworkList, firstPage<pb::Network::ListRequest>(), values,
        [](const pb::Network::List& reply) -> const auto& { return reply.networks(); },
        [](const pb::Network::Info& network) {
            return cli::Candidate{network.id(), network.name()};
        });
}

cli::CompletionFunc completeNetworkGroupIds(App& app, Values values) {
    return completeFromList(
        app, &ManagerClient::NetworkGroupList, firstPage<pb::NetworkGroup::ListRequest>(), values,
        [](const pb::NetworkGroup::List& reply) -> const auto& { return reply.network_groups(); },
        [](const pb::NetworkGroup::Info& group) {
            return cli::Candidate{group.id(), group.name()};
        });
}

cli::CompletionFunc completeServiceNodeIds(App& app) {
    return completeFromList(
        app, &ManagerClient::ServiceNodeList, firstPage<pb::ServiceNode::ListRequest>(), Values::one,
        [](const pb::ServiceNode::List& reply) -> const auto& { return reply.service_nodes(); },
        [](const pb::ServiceNode::Info& node) {
            return cli::Candidate{node.id(), node.config().service_name()};
        });
}

cli::CompletionFunc completeAuditTemplateIds(App& app) {
    return completeFromList(
        app, &ManagerClient::AuditListTemplates, pb::Empty(), Values::one,
        [](const pb::Audit::Template::List& reply) -> const auto& { return reply.templates(); },
        [](const pb::Audit::Template::Info& entry) {
            return cli::Candidate{entry.audit_id(), entry.audit_name()};
        });
}

cli::CompletionFunc completeUserGroupNames(App& app) {
    return completeFromList(
        app, &ManagerClient::UserGroupList, firstPage<pb::UserGroup::ListRequest>(), Values::one,
        [](const pb::UserGroup::List& reply) -> const auto& { return reply.user_groups(); },
        [](const pb::UserGroup::Info& group) {
            // Groups carry no description here, only the name.
            return cli::Candidate{group.group_name(), ""};
        });
}

cli::CompletionFunc completeUsernames(App& app, Values values) {
    return completeFromList(
        app, &ManagerClient::RegularUserList, firstPageOfUsers({kRegularUser, kShortTermUser}), values,
        [](const pb::User::List& reply) -> const auto& { return reply.users(); },
        [](const pb::User::List::Content& user) {
            // The user's groups joined with commas become the description, e.g. "staff,ops".
            return cli::Candidate{user.username(), fmt::format("{}", fmt::join(user.user_group(), ","))};
        });
}

cli::CompletionFunc completeAdminUsernames(App& app) {
    return completeFromList(
        app, &ManagerClient::AdminUserList, firstPageOfUsers({kNetworkAdmin, kServiceAdmin}), Values::one,
        [](const pb::User::List& reply) -> const auto& { return reply.users(); },
        [](const pb::User::List::Content& user) {
            // The account type is shown as the description, telling the two admin kinds apart.
            return cli::Candidate{user.username(), user.account_type()};
        });
}

}  // namespace kova
