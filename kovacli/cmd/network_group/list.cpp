// kovacli network-group list: a page of groups (or all of them) with their members.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/network_group/network_group.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"
#include "cmdutil/paging.h"
#include "cmdutil/split.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

// paging holds the page flags added by addPageFlags. filter is a group name filter, and networks
// is the comma list of member IDs to filter by. json switches to JSON output.
struct NetworkGroupListFlags {
    PageFlags paging;
    std::string filter;
    std::string networks;
    bool json = false;
};

// "[lab(id1) office(id2)]", or "N/A" for a group without members.
std::string membersCell(const pb::NetworkGroup::Info& group) {
    // Groups without members show N/A rather than empty brackets.
    if (group.networks().empty()) return "N/A";
    std::vector<std::string> members;
    for (const auto& network : group.networks()) {
        // Each member becomes name(id); for example, a network named lab with ID id1 gives
        // lab(id1).
        members.push_back(fmt::format("{}({})", network.name(), network.id()));
    }
    return formatList(members);
}

// Puts the name filter and each network ID into the request. The Listing bundles the RPC, the
// failure message, the texts for empty and total output, and the accessor for the reply's repeated
// groups, for use by the shared paging helpers.
util::Status runNetworkGroupList(App& app, const NetworkGroupListFlags& flags) {
    pb::NetworkGroup::ListRequest request;
    request.set_filter_name(flags.filter);
    for (auto& id : splitFilterEmpty(flags.networks, ',')) request.add_networks(id);
    const Listing listing{&ManagerClient::NetworkGroupList,
                          "failed to get network group list",
                          {.noneFound = "network groups", .totalLabel = "Total network groups"},
                          &pb::NetworkGroup::List::mutable_network_groups};
    // The JSON path does its own fetching and printing and returns before any table output.
    if (flags.json) return printJsonListing(app, flags.paging, request, listing);
    auto page = fetchListing(app, flags.paging, request, listing);
    if (!page.ok()) return page.error();
    const auto& reply = page->reply;

    // The total comes from the reply's total field, not from the number of rows on this page.
    fmt::print(app.out, "\nTotal Network Groups: {}\n\n", reply.total());
    Table table(app.out);
    table.header({"GROUP ID", "GROUP NAME", "NETWORK COUNT", "NETWORKS"});
    for (const auto& group : reply.network_groups()) {
        // The count column is the number of members carried in the reply for that group.
        table.row(group.id(), group.name(), group.networks_size(), membersCell(group));
    }
    table.flush();
    // Printed after flush so the page line appears below the finished table.
    printPageLine(app.out, *page);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newNetworkGroupListCmd(App& app) {
    // Shared with the run lambda so the bound fields, including the JSON flag, outlive this
    // function.
    auto flags = std::make_shared<NetworkGroupListFlags>();
    auto cmd = std::make_unique<cli::Command>("list", "List network group",
                                              "List network groups with pagination. \nExamples:\n  "
                                              "network-group list              \t    # List first "
                                              "page of network groups\n  network-group list --page 2         "
                                              "  # Get second page\n  network-group list "
                                              "--filter temp      # Filter by network group name\n  "
                                              "network-group list --network 12315\t# Filter by "
                                              "containing network id, seperated by comma");
    cmd->flags().stringVar(&flags->filter, "filter", "", "", "Filter by network group name");
    cmd->flags().stringVar(&flags->networks, "network", "", "",
                           "Filter by contaning network IDs, separated by comma");
    cmd->registerFlagCompletion("network", completeNetworkIds(app, Values::commaList));
    addJsonFlag(*cmd, app, flags->json);
    addPageFlags(*cmd, flags->paging);
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runNetworkGroupList(app, *flags); };
    return cmd;
}

}  // namespace kova
