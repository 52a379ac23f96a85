// kovacli service-node list: a page of nodes (or all of them) as a table.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/service_node/service_node.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"
#include "cmdutil/paging.h"
#include "cmdutil/split.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

// paging is filled by addPageFlags. nodeStatus and joinedNetworks hold raw comma-separated text
// that is split only in runServiceNodeList.
struct ServiceNodeListFlags {
    PageFlags paging;
    std::string filter;
    std::string nodeStatus;
    std::string joinedNetworks;
    bool json = false;
};

// A node that has not reported its configuration yet shows empty settings.
void addRow(Table& table, const pb::ServiceNode::Info& node) {
    // An empty ID shows as N/A so the first column is never blank.
    const std::string id = node.id().empty() ? "N/A" : node.id();
    if (!node.has_config()) {
        // Six cells, to match the six headers. Name, address and port range stay blank, and the
        // networks cell shows N/A.
        table.row(id, "", "", "", "N/A", node.status());
        return;
    }
    const auto& config = node.config();
    // The port range renders as start-end, for example 2100-2200. listCell formats the joined
    // networks in ListForm::brackets.
    table.row(id, config.service_name(), config.service_address(),
              fmt::format("{}-{}", config.port_range_start(), config.port_range_end()),
              listCell(config.joined_networks(), ListForm::brackets, "N/A"), node.status());
}

util::Status runServiceNodeList(App& app, const ServiceNodeListFlags& flags) {
    pb::ServiceNode::ListRequest request;
    request.set_filter_name(flags.filter);
    // Each comma-separated piece becomes one repeated-field entry. For example, --status a,b adds
    // two node_status entries.
    for (auto& status : splitFilterEmpty(flags.nodeStatus, ',')) request.add_node_status(status);
    for (auto& network : splitFilterEmpty(flags.joinedNetworks, ',')) request.add_joined_networks(network);
    // One Listing ties together the RPC, its error text, the none-found and total labels, and the
    // accessor for the reply's node list. Both the JSON path and the table path use it.
    const Listing listing{&ManagerClient::ServiceNodeList,
                          "failed to get service node list",
                          {.noneFound = "service nodes", .totalLabel = "Total service nodes"},
                          &pb::ServiceNode::List::mutable_service_nodes};
    // JSON output goes through printJsonListing with the same request and paging, so the table
    // code below never runs.
    if (flags.json) return printJsonListing(app, flags.paging, request, listing);
    auto page = fetchListing(app, flags.paging, request, listing);
    if (!page.ok()) return page.error();
    const auto& reply = page->reply;

    fmt::print(app.out, "\nTotal Service Nodes: {}\n\n", reply.total());
    Table table(app.out);
    table.header({"ID", "NAME", "ADDRESS", "PORT RANGE", "JOINED NETWORKS", "STATUS"});
    for (const auto& node : reply.service_nodes()) addRow(table, node);
    // The table is flushed before printPageLine so the page line comes after the rows.
    table.flush();
    printPageLine(app.out, *page);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newServiceNodeListCmd(App& app) {
    auto flags = std::make_shared<ServiceNodeListFlags>();
    auto cmd =
        std::make_unique<cli::Command>("list", "List service node",
                                       "List service nodes with pagination. \n\tExamples:\n\tservice-node "
                                       "list              \t  \t# List first "
                                       "page of users\n\tservice-node list --page 2          # Get second "
                                       "page\n\tservice-node list --filter "
                                       "temp     # Filter by service node name\n\tservice-node list "
                                       "--filter-network 113664 # Filter by joined "
                                       "network id, separate by comma");
    cmd->flags().stringVar(&flags->filter, "filter", "", "", "Filter by service node name");
    cmd->flags().stringVar(&flags->nodeStatus, "status", "", "", "Filter by node status, separated by comma");
    cmd->flags().stringVar(&flags->joinedNetworks, "joined-network", "", "",
                           "Filter by joined network IDs, separated by comma");
    // Completion offers network IDs in comma-list form, matching the comma-separated value this
    // flag takes.
    cmd->registerFlagCompletion("joined-network", completeNetworkIds(app, Values::commaList));
    addJsonFlag(*cmd, app, flags->json);
    addPageFlags(*cmd, flags->paging);
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runServiceNodeList(app, *flags); };
    return cmd;
}

}  // namespace kova
