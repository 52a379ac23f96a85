// kovacli service-node version: the node's software version and the
// upgrade advice that comes with it.
#include "client/call.h"
#include "cmd/service_node/service_node.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"
#include "cmdutil/version_block.h"

namespace kova {
namespace {

struct ServiceNodeVersionFlags {
    std::string id;
    bool json = false;
};

// Fetches the node's version info by ID. With --json it prints the reply as JSON. Otherwise it
// passes the reply to printVersionBlock under the service node title.
util::Status runServiceNodeVersion(App& app, const ServiceNodeVersionFlags& flags) {
    pb::ServiceNode::Id request;
    request.set_id(flags.id);
    auto version = callAuthorized(app, &ManagerClient::ServiceNodeGetVersionInfo, request,
                                  "failed to get service node version");
    if (!version.ok()) return version.error();
    if (flags.json) return printJson(app, *version);
    printVersionBlock(app.out, "Service Node Version Information", *version);
    return {};
}

}  // namespace

// Follows the same builder pattern as the other per-node commands: flags held in a shared_ptr, a
// required --id with node ID completion, and --json.
std::unique_ptr<cli::Command> newServiceNodeVersionCmd(App& app) {
    auto flags = std::make_shared<ServiceNodeVersionFlags>();
    auto cmd = std::make_unique<cli::Command>("version", "Get service node version",
                                              "Get service node version by specifying node activation code.");
    cmd->flags().stringVar(&flags->id, "id", "", "", "Service node ID");
    cmd->flags().markRequired("id");
    cmd->registerFlagCompletion("id", completeServiceNodeIds(app));
    addJsonFlag(*cmd, app, flags->json);
    // The run lambda copies the shared flags pointer, so the values the parser wrote are still
    // there when run executes.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runServiceNodeVersion(app, *flags); };
    return cmd;
}

}  // namespace kova
