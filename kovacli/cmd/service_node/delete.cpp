// kovacli service-node delete: removes one node by its ID.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmdutil/id_completion.h"
#include "cmd/service_node/service_node.h"

namespace kova {
namespace {

struct ServiceNodeDeleteFlags {
    std::string serviceNodeId;
};

util::Status runServiceNodeDelete(App& app, const ServiceNodeDeleteFlags& flags) {
    pb::ServiceNode::Id request;
    request.set_id(flags.serviceNodeId);
    auto deleted =
        callAuthorized(app, &ManagerClient::ServiceNodeDelete, request, "service node deletion failed");
    if (!deleted.ok()) return deleted.error();
    fmt::print(app.out, "Successfully deleted service node '{}'\n", flags.serviceNodeId);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newServiceNodeDeleteCmd(App& app) {
    auto flags = std::make_shared<ServiceNodeDeleteFlags>();
    auto cmd = std::make_unique<cli::Command>("delete", "Delete service node",
                                              "Delete a service node by specifying its ID");
    cmd->flags().stringVar(&flags->serviceNodeId, "id", "", "", "(Required) Service node ID to be deleted");
    cmd->flags().markRequired("id");
    cmd->registerFlagCompletion("id", completeServiceNodeIds(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runServiceNodeDelete(app, *flags); };
    return cmd;
}

}  // namespace kova
