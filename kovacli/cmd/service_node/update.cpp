// kovacli service-node update: replaces every setting of a node at once.
// Values go to the Manager untested; it judges ports and addresses.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/service_node/service_node.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/split.h"

namespace kova {
namespace {

// Each field feeds one UpdateRequest field. The ports are uint64 as read by uint64Var, and
// joinedNetworks is comma-separated text.
struct ServiceNodeUpdateFlags {
    std::string serviceNodeId;
    std::string serviceNodeName;
    std::string serviceNodeAddress;
    uint64_t portRangeStart = 0;
    uint64_t portRangeEnd = 0;
    bool portAutoChange = false;
    std::string joinedNetworks;
};

// Builds the full UpdateRequest from every flag, with no check of port order or address form. It
// then reports success using the name from the flags.
util::Status runServiceNodeUpdate(App& app, const ServiceNodeUpdateFlags& flags) {
    pb::ServiceNode::UpdateRequest request;
    request.set_service_node_id(flags.serviceNodeId);
    request.set_service_name(flags.serviceNodeName);
    request.set_service_address(flags.serviceNodeAddress);
    request.set_port_range_start(flags.portRangeStart);
    request.set_port_range_end(flags.portRangeEnd);
    request.set_port_auto_change(flags.portAutoChange);
    // Each comma-separated network ID becomes one joined_networks entry of the request.
    for (auto& network : splitFilterEmpty(flags.joinedNetworks, ',')) request.add_joined_networks(network);
    auto updated =
        callAuthorized(app, &ManagerClient::ServiceNodeUpdate, request, "service node update failed");
    if (!updated.ok()) return updated.error();
    // The success line uses flags.serviceNodeName; the reply's content is never read.
    printEscaped(app.out, "Successfully updated service node named '{}'\n", flags.serviceNodeName);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newServiceNodeUpdateCmd(App& app) {
    auto flags = std::make_shared<ServiceNodeUpdateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "update", "update ServiceNode",
        "update current service node by verifying its activation code, then \n\t\tspecifying its name, IP "
        "address, port number, and joined network id \n\t\texample: service-node update --code qQwWeE --name "
        "newNode --address 192.168.1.1 --port-start 2100 --port-end 2200\n\t\t--joined-network 12345 \n\t\t");
    cmd->flags().stringVar(&flags->serviceNodeId, "id", "", "", "(Required) Service node ID");
    cmd->registerFlagCompletion("id", completeServiceNodeIds(app));
    cmd->flags().stringVar(&flags->serviceNodeName, "name", "n", "", "New service node name");
    cmd->flags().stringVar(&flags->serviceNodeAddress, "address", "a", "", "IP address for service node");
    cmd->flags().uint64Var(&flags->portRangeStart, "port-start", "", 0, "Starting number for port range");
    cmd->flags().uint64Var(&flags->portRangeEnd, "port-end", "", 0, "Ending number for port range");
    cmd->flags().boolVar(&flags->portAutoChange, "port-auto-change", "", false,
                         "Enable automatic port change");
    cmd->flags().stringVar(&flags->joinedNetworks, "joined-network", "j", "",
                           "Network IDs that service node should join, separated by comma");
    cmd->registerFlagCompletion("joined-network", completeNetworkIds(app, Values::commaList));
    // Every setting except port-auto-change is required, because the request replaces all of them.
    // Leaving --port-auto-change out sends false rather than keeping the node's current value.
    for (const char* name : {"id", "name", "address", "port-start", "port-end", "joined-network"}) {
        cmd->flags().markRequired(name);
    }
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runServiceNodeUpdate(app, *flags); };
    return cmd;
}

}  // namespace kova
