// kovacli service-node error-info: the node's current error report.
#include <fmt/ostream.h>

#include "manager/cmd/call.h"
#include "manager/cmd/id_completion.h"
#include "manager/cmd/json_output.h"
#include "manager/cmd/service_node_commands.h"

namespace kova {
namespace {

struct getServiceNodeErrorInfoFlags {
    std::string id;
    bool json = false;
};

// Fetches one node's error report. A failed call returns its error before any output. With --json,
// printJSON prints the whole reply. Otherwise an empty info string is reported as a healthy node,
// and any other text is printed verbatim after a prefix.
util::Status runGetServiceNodeErrorInfo(App& app, const getServiceNodeErrorInfoFlags& flags) {
    pb::ServiceNode::Id request;
    request.set_id(flags.id);
    auto report = callAuthorized(app, &ManagerClient::ServiceNodeGetErrorInfo, request,
                                 "failed to get service node Error Info");
    if (!report.ok()) return report.error();
    if (flags.json) return printJSON(app, *report);
    if (report->info().empty()) {
        fmt::print(app.out, "No errors detected. Service node is operating normally.\n");
    } else {
        fmt::print(app.out, "Service node error info: {}\n", report->info());
    }
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newGetServiceNodeErrorInfoCmd(App& app) {
    // Shared ownership keeps the flags alive for the run lambda after this factory returns.
    // Parsing fills them through the pointers registered below.
    auto flags = std::make_shared<getServiceNodeErrorInfoFlags>();
    auto cmd =
        std::make_unique<cli::Command>("error-info", "Get service node Error Info",
                                       "Get service node Error Info by specifying node activation code.");
    cmd->flags().stringVar(&flags->id, "id", "", "", "Service node ID");
    cmd->flags().markRequired("id");
    cmd->registerFlagCompletion("id", completeServiceNodeIds(app));
    // addJSONFlag binds the switch to flags->json. That field lives inside the heap object the
    // lambda also holds, so the reference stays valid while the command exists.
    addJSONFlag(*cmd, flags->json);
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) {
        return runGetServiceNodeErrorInfo(app, *flags);
    };
    return cmd;
}

}  // namespace kova
