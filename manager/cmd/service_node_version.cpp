// kovacli service-node version: the node's software version and the
// upgrade advice that comes with it.
#include "manager/cmd/call.h"
#include "manager/cmd/id_completion.h"
#include "manager/cmd/json_output.h"
#include "manager/cmd/service_node_commands.h"
#include "manager/cmd/version_block.h"

namespace kova {
namespace {

struct getServiceNodeVersionFlags {
    std::string id;
    bool json = false;
};

// Requests version info for the node given by --id. A failed call returns its error before any
// output. --json prints the reply message itself. Otherwise printVersionBlock renders the reply
// under a fixed heading.
util::Status runGetServiceNodeVersion(App& app, const getServiceNodeVersionFlags& flags) {
    pb::ServiceNode::Id request;
    request.set_id(flags.id);
    auto version = callAuthorized(app, &ManagerClient::ServiceNodeGetVersionInfo, request,
                                  "failed to get service node version");
    if (!version.ok()) return version.error();
    if (flags.json) return printJSON(app, *version);
    printVersionBlock(app.out, "Service Node Version Information", *version);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newGetServiceNodeVersionCmd(App& app) {
    // The parser writes into this flags object and the run closure reads it when the command
    // executes. A stack object would dangle once this function returns.
    auto flags = std::make_shared<getServiceNodeVersionFlags>();
    auto cmd = std::make_unique<cli::Command>("version", "Get service node version",
                                              "Get service node version by specifying node activation code.");
    cmd->flags().stringVar(&flags->id, "id", "", "", "Service node ID");
    cmd->flags().markRequired("id");
    cmd->registerFlagCompletion("id", completeServiceNodeIds(app));
    addJSONFlag(*cmd, flags->json);
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) {
        return runGetServiceNodeVersion(app, *flags);
    };
    return cmd;
}

}  // namespace kova
