/*
 * Builds the lookups a dry run uses to tell whether the Manager holds a given name or id.
 * lookUpEach makes one authorised read per value and takes NOT_FOUND as absence. lookUpInListing
 * and lookUpAuditTemplateIds go through lookUpInKeys: the first value that asks fetches the whole
 * key set, and every later value is answered from that set, so any number of rows cost one fetch.
 * A failed fetch is kept and handed as a run-stopping outcome to every later value; the fetch is
 * not tried again. Each lookup holds App by reference, so the App must outlive it.
 */
#include "cmdutil/bulk/value_lookup.h"

#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "client/call.h"
#include "cmdutil/paging.h"

namespace kova {
namespace {

using Keys = std::unordered_set<std::string>;
// Every key the Manager has, or why they could not be had.
using FetchKeys = std::function<util::Result<Keys>(const std::string& accessToken)>;

// A lookup in the keys fetched for the first value, once however many rows
// ask at once. Whatever failed the fetch stops the run: every further value
// would need the same keys, and is told the same failure.
LookupFunc lookUpInKeys(App& app, FetchKeys fetch) {
    // State shared by every copy of the returned function: at most one of keys and failure is ever
    // set, and once either is set the fetch is skipped for good.
    struct Fetched {
        std::mutex mutex;
        std::optional<Keys> keys;
        std::optional<RowOutcome> failure;
    };
    // Held through a shared_ptr so that copies of the std::function all share one fetch and one
    // lock, not one each.
    auto fetched = std::make_shared<Fetched>();
    return [&app, fetch = std::move(fetch), fetched](const std::string& value) -> Presence {
        // The lock covers the fetch itself, so rows that ask while it runs wait for its result
        // instead of starting a second fetch; later lookups are serialised too, but only for a set
        // lookup.
        const std::lock_guard lock(fetched->mutex);
        if (!fetched->keys && !fetched->failure) {
            // A token store error (no sign-in) takes the failure path like a failed fetch, so it
            // too stops the run.
            auto tokens = app.tokens.load();
            auto keys = tokens.ok() ? fetch(tokens->accessToken) : util::Result<Keys>(tokens.error());
            if (keys.ok()) {
                fetched->keys = std::move(*keys);
            } else {
                fetched->failure = RowOutcome::stopRun(keys.error());
            }
        }
        // Every value asked after a failure gets a copy of the same stopRun outcome.
        if (fetched->failure) return {.failure = fetched->failure};
        return {.found = fetched->keys->contains(value)};
    };
}

// The keys of every page of a listing, keyOf naming each item's.
template <typename Req, typename Resp, typename Items, typename KeyOf>
LookupFunc lookUpInListing(App& app, Method<Req, Resp> method, ItemsField<Resp, Items> items, KeyOf keyOf,
                           std::string_view noun) {
    // The walk starts from a default request with kAllPageSize, and keep adds each item's key from
    // the first page and from every later one alike.
    return lookUpInKeys(app,
                        [&app, method, items, keyOf, failure = fmt::format("failed to look up {}", noun)](
                            const std::string& accessToken) -> util::Result<Keys> {
                            Keys keys;
                            // Always returns an ok status, so no page ends the walk early.
                            const auto keep = [&keys, keyOf](const Items& page) {
                                for (const auto& item : page) keys.insert(keyOf(item));
                                return util::Status();
                            };
                            // Every page is called with the one access token loaded by
                            // lookUpInKeys, not loaded again for each page.
                            const auto callPage = [&app, &accessToken, method, &failure](const Req& request) {
                                return callWithToken(app, accessToken, method, request, failure);
                            };
                            // No progress line of its own: the walk runs on a worker
                            // thread, beside the runner's line.
                            util::Status walked = walkAllPages(
                                Req(), kAllPageSize, callPage, items,
                                [&](Resp& first, bool) { return keep(*std::invoke(items, first)); }, keep,
                                std::cerr, /*progressOn=*/false);
                            // A failed page ends the walk; lookUpInKeys turns that error into the
                            // stopRun outcome kept for every later value.
                            if (!walked.ok()) return walked.error();
                            return keys;
                        });
}

// A read of the one thing each value names: NOT_FOUND is its absence.
template <typename Req, typename Resp>
LookupFunc lookUpEach(App& app, Method<Req, Resp> method, void (*fill)(Req&, const std::string&),
                      std::string_view noun) {
    // Nothing is cached or shared here: each value is its own call, so rows at work together make
    // their calls at once.
    return
        [&app, method, fill, failure = fmt::format("failed to look up {}", noun)](const std::string& value) {
            Req request;
            fill(request, value);
            Resp reply;
            auto status = callAuthorizedForStatus(app, method, request, reply);
            // The call could not be made at all (the token store's error), which stops the run.
            if (!status.ok()) return Presence{.failure = RowOutcome::stopRun(status.error())};
            // Checked before the ok test, so a missing thing is an answer rather than a failure
            // that failedRead would report.
            if (status->error_code() == grpc::StatusCode::NOT_FOUND) return Presence{.found = false};
            // failedRead stops the run on a refused session or an unreachable Manager and fails
            // just this row otherwise.
            if (!status->ok()) return Presence{.failure = failedRead(*status, failure)};
            return Presence{.found = true};
        };
}

}  // namespace

LookupFunc lookUpUsernames(App& app) {
    return lookUpEach(
        app, &ManagerClient::UserGet,
        +[](pb::User::Username& request, const std::string& value) { request.set_username(value); }, "user");
}

LookupFunc lookUpUserGroupNames(App& app) {
    return lookUpInListing(
        app, &ManagerClient::UserGroupList, &pb::UserGroup::List::mutable_user_groups,
        [](const pb::UserGroup::Info& group) { return group.group_name(); }, "user groups");
}

LookupFunc lookUpNetworkIds(App& app) {
    return lookUpInListing(
        app, &ManagerClient::NetworkList, &pb::Network::List::mutable_networks,
        [](const pb::Network::Info& network) { return network.id(); }, "networks");
}

LookupFunc lookUpNetworkGroupIds(App& app) {
    return lookUpInListing(
        app, &ManagerClient::NetworkGroupList, &pb::NetworkGroup::List::mutable_network_groups,
        [](const pb::NetworkGroup::Info& group) { return group.id(); }, "network groups");
}

LookupFunc lookUpServiceNodeIds(App& app) {
    return lookUpEach(
        app, &ManagerClient::ServiceNodeGetInfo,
        +[](pb::ServiceNode::Id& request, const std::string& value) { request.set_id(value); },
        "service node");
}

LookupFunc lookUpAuditTemplateIds(App& app) {
    // The template list comes back in one call with no paging, so the fetch is that one call.
    return lookUpInKeys(app, [&app](const std::string& accessToken) -> util::Result<Keys> {
        auto list = callWithToken(app, accessToken, &ManagerClient::AuditListTemplates, pb::Empty(),
                                  "failed to look up templates");
        if (!list.ok()) return list.error();
        Keys keys;
        for (const auto& entry : list->templates()) keys.insert(entry.audit_id());
        return keys;
    });
}

}  // namespace kova
