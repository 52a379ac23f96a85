// kovacli service-node clear-error: empties the node's error report.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/service_node/service_node.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

struct ServiceNodeClearErrorFlags {
    std::string id;
};

// Sends the node ID to ServiceNodeClearErrors through callAuthorized. A failed call returns its
// error unchanged, and the success line is printed only after the call succeeds.
util::Status runServiceNodeClearError(App& app, const ServiceNodeClearErrorFlags& flags) {
    pb::ServiceNode::Id request;
    request.set_id(flags.id);
    auto cleared = callAuthorized(app, &ManagerClient::ServiceNodeClearErrors, request,
                                  "failed to clear service node Error");
    if (!cleared.ok()) return cleared.error();
    fmt::print(app.out, "Service node error cleared successfully\n");
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newServiceNodeClearErrorCmd(App& app) {
    // The flags live in a shared_ptr so the run lambda keeps them alive after this builder
    // returns. The flag parser writes into the same object that run later reads.
    auto flags = std::make_shared<ServiceNodeClearErrorFlags>();
    auto cmd =
        std::make_unique<cli::Command>("clear-error", "Clear service node Error Info",
                                       "Clear service node Error Info by specifying node activation code.");
    cmd->flags().stringVar(&flags->id, "id", "", "", "Service node ID");
    cmd->flags().markRequired("id");
    // Completion for --id offers service node IDs from completeServiceNodeIds, which is built from
    // app once, here.
    cmd->registerFlagCompletion("id", completeServiceNodeIds(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) {
        return runServiceNodeClearError(app, *flags);
    };
    return cmd;
}

}  // namespace kova
