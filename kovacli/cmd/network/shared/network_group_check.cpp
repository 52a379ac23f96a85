/*
 * Confirms that a network group ID is known to the Manager. It fetches one page of groups with the
 * session's authorization and compares each ID for an exact match. On a miss, it returns an error
 * that lists the fetched groups by ID and name.
 */
#include "cmd/network/shared/network_group_check.h"

#include "client/call.h"

namespace kova {
namespace {

// Enough for every group an installation has; later ones are not looked at.
constexpr uint64_t kGroupLookupPageSize = 1000;

util::Error missingGroup(const std::string& groupId, const pb::NetworkGroup::List& groups) {
    std::string message = fmt::format("network group with ID '{}' does not exist", groupId);
    // With no groups at all, the hint to run 'network-group create' takes the place of an empty
    // list.
    if (groups.network_groups().empty()) {
        message += "\n\nNo network groups available. Create one first using 'network-group create'";
        return util::Error(message);
    }
    message += "\n\nAvailable network groups:";
    for (const auto& group : groups.network_groups()) {
        message += fmt::format("\n  - ID: {}, Name: {}", group.id(), group.name());
    }
    return util::Error(message);
}

}  // namespace

util::Status checkNetworkGroupExists(App& app, const std::string& groupId) {
    pb::NetworkGroup::ListRequest request;
    request.set_page(1);
    request.set_page_size(kGroupLookupPageSize);
    auto groups =
        callAuthorized(app, &ManagerClient::NetworkGroupList, request, "failed to get network group list");
    if (!groups.ok()) return groups.error();
    for (const auto& group : groups->network_groups()) {
        if (group.id() == groupId) return {};
    }
    return missingGroup(groupId, *groups);
}

}  // namespace kova
