// kovacli service-node error-info: the node's current error report.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/service_node/service_node.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"

namespace kova {
namespace {

struct ServiceNodeErrorInfoFlags {
    std::string id;
    bool json = false;
};

// Fetches the node's error report. Unless --json is set, an empty info string is printed as normal
// operation, and any other text is printed as the error info.
util::Status runServiceNodeErrorInfo(App& app, const ServiceNodeErrorInfoFlags& flags) {
    pb::ServiceNode::Id request;
    request.set_id(flags.id);
    auto report = callAuthorized(app, &ManagerClient::ServiceNodeGetErrorInfo, request,
                                 "failed to get service node Error Info");
    if (!report.ok()) return report.error();
    // JSON mode prints the whole reply and returns before the empty check. Scripts therefore see
    // an empty info field rather than the normal-operation message.
    if (flags.json) return printJson(app, *report);
    if (report->info().empty()) {
        fmt::print(app.out, "No errors detected. Service node is operating normally.\n");
    } else {
        // The report text goes through printEscaped, as the other Manager-supplied strings in
        // these commands do.
        printEscaped(app.out, "Service node error info: {}\n", report->info());
    }
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newServiceNodeErrorInfoCmd(App& app) {
    auto flags = std::make_shared<ServiceNodeErrorInfoFlags>();
    auto cmd =
        std::make_unique<cli::Command>("error-info", "Get service node Error Info",
                                       "Get service node Error Info by specifying node activation code.");
    cmd->flags().stringVar(&flags->id, "id", "", "", "Service node ID");
    cmd->flags().markRequired("id");
    cmd->registerFlagCompletion("id", completeServiceNodeIds(app));
    // addJsonFlag binds --json to flags->json; it is read only inside runServiceNodeErrorInfo.
    addJsonFlag(*cmd, app, flags->json);
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) {
        return runServiceNodeErrorInfo(app, *flags);
    };
    return cmd;
}

}  // namespace kova
