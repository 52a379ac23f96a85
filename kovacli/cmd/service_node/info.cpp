// kovacli service-node info: a node's state, settings and system figures.
// The figures' time series are left to the web console.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/service_node/service_node.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/figure.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"
#include "cmdutil/split.h"

namespace kova {
namespace {

struct ServiceNodeInfoFlags {
    std::string id;
    bool json = false;
};

// Prints the configuration block. String settings go through printEscaped, while the port bounds
// and the auto-change value use plain fmt::print. Each network list is collapsed by formatList
// into one field.
void printConfig(std::ostream& out, const pb::ServiceNode::Info::Config& config) {
    fmt::print(out, "=== Configuration ===\n\n");
    printEscaped(out, "Service Name:    {}\n", config.service_name());
    printEscaped(out, "Service Address: {}\n", config.service_address());
    fmt::print(out, "Port Range:      {} - {}\n", config.port_range_start(), config.port_range_end());
    fmt::print(out, "Port Auto Change: {}\n", config.port_auto_change());
    printEscaped(out, "Joined Networks: {}\n", formatList(config.joined_networks()));
    printEscaped(out, "Routed Networks: {}\n", formatList(config.routed_networks()));
    printEscaped(out, "Mode:            {}\n", config.mode());
    printEscaped(out, "Encrypt:         {}\n\n", config.encrypt());
}

// "1.50 GB"; "n/a" for a figure that is not a number.
template <typename Amount>
std::string amount(const Amount& figure) {
    // formatFigure receives the raw data and the suffix formed from a space plus the unit, so a
    // unit of GB is appended as " GB".
    return formatFigure(figure.data(), " " + figure.unit());
}

// The address the node serves on is the configured one; the address the
// node reports for itself is shown only when it has no configuration.
void printSystemStatus(std::ostream& out, const pb::ServiceNode::Info& node) {
    // Takes the whole node rather than only system_status, because the IP line needs the config as
    // well. It is called only when the node has system_status.
    const auto& system = node.system_status();
    fmt::print(out, "=== System Status ===\n\n");
    printEscaped(out, "Hostname:        {}\n", system.hostname());
    printEscaped(out, "IP:              {}\n",
                 node.has_config() ? node.config().service_address() : system.ip());
    printEscaped(out, "CPU Cores:       {}\n", system.cores());
    // Memory and disk are optional sub-messages and print only when present. Hostname and cores
    // always print, even when empty or zero.
    if (system.has_total_mem()) printEscaped(out, "Total Memory:    {}\n", amount(system.total_mem()));
    if (system.has_total_disk()) printEscaped(out, "Total Disk:      {}\n", amount(system.total_disk()));
    fmt::print(out, "\n");
}

// Fetches one node by ID. With --json it prints the whole reply and returns. Otherwise it prints
// the header fields, then the config and system sections, each only when the reply includes it.
util::Status runServiceNodeInfo(App& app, const ServiceNodeInfoFlags& flags) {
    pb::ServiceNode::Id request;
    request.set_id(flags.id);
    auto node =
        callAuthorized(app, &ManagerClient::ServiceNodeGetInfo, request, "failed to get service node info");
    if (!node.ok()) return node.error();
    if (flags.json) return printJson(app, *node);
    fmt::print(app.out, "\n=== Service Node Information ===\n\n");
    printEscaped(app.out, "ID:              {}\n", node->id());
    printEscaped(app.out, "Status:          {}\n", node->status());
    // These four fields use fmt::print rather than printEscaped, unlike the string fields just
    // above them.
    fmt::print(app.out, "System Warning:  {}\n", node->sys_warning());
    fmt::print(app.out, "Error Status:    {}\n", node->error_status());
    fmt::print(app.out, "Version Update:  {}\n", node->version_update());
    fmt::print(app.out, "Turn:            {}\n\n", node->turn());
    // Config is printed before system status. The system section reads config again to choose its
    // IP line.
    if (node->has_config()) printConfig(app.out, node->config());
    if (node->has_system_status()) printSystemStatus(app.out, *node);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newServiceNodeInfoCmd(App& app) {
    auto flags = std::make_shared<ServiceNodeInfoFlags>();
    auto cmd = std::make_unique<cli::Command>("info", "Get service node info",
                                              "Get service node info by specifying node activation code.");
    cmd->flags().stringVar(&flags->id, "id", "", "", "Service node ID");
    cmd->flags().markRequired("id");
    cmd->registerFlagCompletion("id", completeServiceNodeIds(app));
    addJsonFlag(*cmd, app, flags->json);
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runServiceNodeInfo(app, *flags); };
    return cmd;
}

}  // namespace kova
