// kovacli service-node toggle: takes a node online or offline.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/service_node/service_node.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

struct ServiceNodeToggleFlags {
    std::string id;
    std::string status;
};

// Checks --status before any call. Only the exact strings on and off pass, so ON or an empty value
// returns an error without contacting the Manager.
util::Status runServiceNodeToggle(App& app, const ServiceNodeToggleFlags& flags) {
    if (flags.status != "on" && flags.status != "off") {
        return util::errorf("invalid status value '{}'. Must be 'on' or 'off'", flags.status);
    }
    pb::ServiceNode::Id request;
    request.set_id(flags.id);
    // Chooses the RPC from the status: on calls ServiceNodeSetOnline and off calls
    // ServiceNodeSetOffline. Both take the same Id request.
    const auto method =
        flags.status == "on" ? &ManagerClient::ServiceNodeSetOnline : &ManagerClient::ServiceNodeSetOffline;
    auto toggled =
        callAuthorized(app, method, request, fmt::format("failed to set service node {}", flags.status));
    if (!toggled.ok()) return toggled.error();
    printEscaped(app.out, "Successfully set service node to '{}' for node ID '{}'\n", flags.status, flags.id);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newServiceNodeToggleCmd(App& app) {
    auto flags = std::make_shared<ServiceNodeToggleFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "toggle", "Toggle service node online/offline status",
        "Toggle service node online/offline status.\n\nExamples:\n  # Set service node online\n  kovacli "
        "service-node toggle --id 2e100895-e711-4f1e-a88c-ed9fc45ebad4 --status on\n  \n  # Set service node "
        "offline using short flags\n  kovacli service-node toggle --id 2e100895-e711-4f1e-a88c-ed9fc45ebad4 "
        "-s "
        "off\n\nNote: The status value must be either 'on' or 'off'.");
    cmd->flags().stringVar(&flags->id, "id", "", "", "Service node ID (required)");
    cmd->registerFlagCompletion("id", completeServiceNodeIds(app));
    // --status also accepts -s, which the help text's example uses. --id has no short form.
    cmd->flags().stringVar(&flags->status, "status", "s", "", "Target status: 'on' or 'off' (required)");
    // Both flags are marked required, but the on/off value is checked only in run, not by the flag
    // parser.
    cmd->flags().markRequired("id");
    cmd->flags().markRequired("status");
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runServiceNodeToggle(app, *flags); };
    return cmd;
}

}  // namespace kova
