// kovacli network-group create: a new group, optionally with members.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/network_group/network_group.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/split.h"

namespace kova {
namespace {

struct NetworkGroupCreateFlags {
    std::string groupName;
    std::string networkIDs;
};

// Builds one create request from the name and the items of the comma list and sends it with the
// session's authorization. On success, it reports the name as typed next to the ID the Manager
// assigned.
util::Status runNetworkGroupCreate(App& app, const NetworkGroupCreateFlags& flags) {
    pb::NetworkGroup::CreateRequest request;
    request.set_group_name(flags.groupName);
    for (auto& id : splitFilterEmpty(flags.networkIDs, ',')) request.add_networks(id);
    auto created =
        callAuthorized(app, &ManagerClient::NetworkGroupCreate, request, "network group creation failed");
    if (!created.ok()) return created.error();
    // printEscaped is used because both the typed name and the returned ID end up in terminal
    // output.
    printEscaped(app.out, "Successfully created new network group named '{}', group id = '{}'\n",
                 flags.groupName, created->id());
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newNetworkGroupCreateCmd(App& app) {
    // Shared with the run lambda so the fields bound by stringVar stay valid while the command
    // exists.
    auto flags = std::make_shared<NetworkGroupCreateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "create", "Create network group",
        "Create a new network group by specifying a name. Can also assign network to it");
    cmd->flags().stringVar(&flags->groupName, "group-name", "g", "",
                           "Network group name for new network group creation");
    cmd->flags().stringVar(&flags->networkIDs, "network-id", "n", "",
                           "Network IDs to be assigned to group, separated by comma");
    // Completion offers network IDs in comma-list form, matching how --network-id is split.
    cmd->registerFlagCompletion("network-id", completeNetworkIds(app, Values::commaList));
    // Only --group-name is required, so --network-id may be left out.
    cmd->flags().markRequired("group-name");
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runNetworkGroupCreate(app, *flags); };
    return cmd;
}

}  // namespace kova
