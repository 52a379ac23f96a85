// kovacli network-group update: renames a group and replaces its members.
// The group is not read first: the member list given is the new one.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/network_group/network_group.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/split.h"

namespace kova {
namespace {

struct NetworkGroupUpdateFlags {
    std::string NetworkGroupID;
    std::string NetworkGroupName;
    std::string NetworkIDs;
};

// Without -n an update would silently empty the group, so the members must
// be named, even as '' to clear them on purpose.
util::Status checkUpdateNetworkGroup(const cli::FlagSet& given) {
    if (given.changed("network-id")) return {};
    return util::Error(
        "network-id parameter is required. Use -n <ids> to specify network IDs (comma-separated), or use -n "
        "'' "
        "to clear all networks from this group");
}

util::Status runNetworkGroupUpdate(App& app, const NetworkGroupUpdateFlags& flags) {
    pb::NetworkGroup::UpdateRequest request;
    request.set_group_id(flags.NetworkGroupID);
    request.set_group_name(flags.NetworkGroupName);
    for (auto& id : splitFilterEmpty(flags.NetworkIDs, ',')) request.add_networks(id);
    auto updated =
        callAuthorized(app, &ManagerClient::NetworkGroupUpdate, request, "failed to update network group");
    if (!updated.ok()) return updated.error();
    fmt::print(app.out, "Network group updated successfully.\n");
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newNetworkGroupUpdateCmd(App& app) {
    auto flags = std::make_shared<NetworkGroupUpdateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "update", "Update a Network group, assign new group name or change network within it");
    cmd->flags().stringVar(&flags->NetworkGroupID, "id", "i", "", "(Required) Network group ID ");
    cmd->registerFlagCompletion("id", completeNetworkGroupIds(app));
    cmd->flags().stringVar(&flags->NetworkGroupName, "group-name", "g", "", "New network group name");
    cmd->flags().stringVar(&flags->NetworkIDs, "network-id", "n", "", "Network IDs (comma-separated)");
    cmd->registerFlagCompletion("network-id", completeNetworkIds(app, Values::commaList));
    cmd->flags().markRequired("id");
    cmd->addPreRun([](cli::Command& c, const cli::Args&) { return checkUpdateNetworkGroup(c.flags()); });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runNetworkGroupUpdate(app, *flags); };
    return cmd;
}

}  // namespace kova
