// kovacli service-node delete: removes one node by its ID.
#include <fmt/ostream.h>

#include "manager/cmd/call.h"
#include "manager/cmd/id_completion.h"
#include "manager/cmd/service_node_commands.h"

namespace kova {
namespace {

// Holds the parsed flags for delete. The parser writes the --id value into serviceNodeId before
// run executes, so the run function only reads it.
struct deleteServiceNodeFlags {
    std::string serviceNodeId;
};

// Sends the ID unchanged in a ServiceNode::Id request through callAuthorized. If the call fails,
// its error is returned and nothing is printed, so the success line appears only after the server
// accepted the deletion.
util::Status runDeleteServiceNode(App& app, const deleteServiceNodeFlags& flags) {
    pb::ServiceNode::Id request;
    request.set_id(flags.serviceNodeId);
    auto deleted =
        callAuthorized(app, &ManagerClient::ServiceNodeDelete, request, "service node deletion failed");
    if (!deleted.ok()) return deleted.error();
    fmt::print(app.out, "Successfully deleted service node '{}'\n", flags.serviceNodeId);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newDeleteServiceNodeCmd(App& app) {
    // The flags live behind a shared_ptr so they outlive this factory. The parser writes through
    // the raw pointer bound below, and the run lambda reads the same object later.
    auto flags = std::make_shared<deleteServiceNodeFlags>();
    auto cmd = std::make_unique<cli::Command>("delete", "Delete service node",
                                              "Delete a service node by specifying its ID");
    cmd->flags().stringVar(&flags->serviceNodeId, "id", "", "", "(Required) Service node ID to be deleted");
    cmd->flags().markRequired("id");
    cmd->registerFlagCompletion("id", completeServiceNodeIds(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runDeleteServiceNode(app, *flags); };
    return cmd;
}

}  // namespace kova
