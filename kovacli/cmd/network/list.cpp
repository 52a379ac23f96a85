// kovacli network list: a page of networks (or all of them) as a table.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/network/network.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"
#include "cmdutil/paging.h"
#include "cmdutil/split.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

// Parsed flags; the paging fields are registered by addPageFlags and the group list by its own
// flag.
struct NetworkListFlags {
    PageFlags paging;
    std::string filter;
    std::string networkGroup;
    bool json = false;
};

util::Status runNetworkList(App& app, const NetworkListFlags& flags) {
    pb::Network::ListRequest request;
    // The name filter is sent even when empty.
    request.set_filter_name(flags.filter);
    // Each comma-separated group ID becomes one repeated network_groups entry.
    for (auto& group : splitFilterEmpty(flags.networkGroup, ',')) request.add_network_groups(group);
    // The Listing bundles the RPC, its failure text, the output texts and the accessor for the
    // networks field, so the JSON path and the table path fetch the same way.
    const Listing listing{&ManagerClient::NetworkList,
                          "failed to get network list",
                          {.noneFound = "", .totalLabel = "Total networks"},
                          &pb::Network::List::mutable_networks};
    // With --json the whole listing goes to printJsonListing, and neither the table nor the page
    // line is printed.
    if (flags.json) return printJsonListing(app, flags.paging, request, listing);
    auto page = fetchListing(app, flags.paging, request, listing);
    if (!page.ok()) return page.error();
    const auto& reply = page->reply;

    // The total comes from reply.total() and is printed before the table.
    fmt::print(app.out, "\nTotal Networks: {}\n\n", reply.total());
    Table table(app.out);
    table.header({"ID", "NAME", "ROUTED NETWORKS", "GROUP", "SERVICE NODES", "ENCRYPTION", "OBFUSCATION",
                  "DNS SERVERS", "DOMAINS"});
    for (const auto& network : reply.networks()) {
        // Empty cells differ by column. No routed networks leave the cell blank, while a missing
        // group name, name servers or domains show "N/A". Service nodes read available/total, so 2
        // of 3 shows "2/3".
        table.row(network.id(), network.name(), listCell(network.routed_networks(), ListForm::commas, ""),
                  network.network_group_name().empty() ? "N/A" : network.network_group_name(),
                  fmt::format("{}/{}", network.avail_service_num(), network.total_service_num()),
                  network.encryption_algo(), network.obfuscation() ? "Yes" : "No",
                  listCell(network.name_servers(), ListForm::commas, "N/A"),
                  listCell(network.domains(), ListForm::commas, "N/A"));
    }
    table.flush();
    // The page line follows the table and uses the whole fetched page, not just its reply.
    printPageLine(app.out, *page);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newNetworkListCmd(App& app) {
    auto flags = std::make_shared<NetworkListFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "list", "List network",
        "List all networks with pagination. \nExamples:\n  network list              \t # List first page of "
        "networks\n  network list --page 2          # Get second page\n  network list --filter temp     # "
        "Filter by network name");
    cmd->flags().stringVar(&flags->filter, "filter", "", "", "Filter by network name");
    cmd->flags().stringVar(&flags->networkGroup, "network-group", "", "",
                           "Filter by network group ids, separated by comma");
    // Values::commaList makes completion fit a comma-separated value, matching how the flag is
    // split above.
    cmd->registerFlagCompletion("network-group", completeNetworkGroupIds(app, Values::commaList));
    addJsonFlag(*cmd, app, flags->json);
    addPageFlags(*cmd, flags->paging);
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runNetworkList(app, *flags); };
    return cmd;
}

}  // namespace kova
