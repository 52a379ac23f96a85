// kovacli user-group list: user groups with their network groups and
// members, page by page.
#include <fmt/ostream.h>

#include <vector>

#include "client/call.h"
#include "cmd/user_group/user_group.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"
#include "cmdutil/paging.h"
#include "cmdutil/split.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

// networkGroupIDs holds the raw comma-separated text of --network-group. The fields are not
// checked before the call.
struct UserGroupListFlags {
    PageFlags paging;
    std::string filter;
    std::string networkGroupIDs;
    bool json = false;
};

util::Status runUserGroupList(App& app, const UserGroupListFlags& flags) {
    pb::UserGroup::ListRequest request;
    // The filter is always set. When --filter is not given, it is the empty string.
    request.set_filter_name(flags.filter);
    // Empty items are dropped: "3,,7" sends 3 and 7, and an empty flag sends no network-group
    // filter.
    for (auto& id : splitFilterEmpty(flags.networkGroupIDs, ',')) request.add_network_groups(std::move(id));
    // The Listing bundles the Manager call, the failure text, the labels, and the accessor for the
    // user groups in a reply. Both the JSON path and the table path use it.
    const Listing listing{&ManagerClient::UserGroupList,
                          "failed to get user group list",
                          {"user groups", "Total user groups"},
                          &pb::UserGroup::List::mutable_user_groups};
    // With --json, the listing is printed as JSON and the table below is not built.
    if (flags.json) return printJsonListing(app, flags.paging, request, listing);
    // fetchListing fetches the page that the paging flags ask for. Its error ends the command
    // before anything is printed.
    auto page = fetchListing(app, flags.paging, request, listing);
    if (!page.ok()) return page.error();
    const auto& reply = page->reply;

    // This is the total that the Manager reports, not the number of rows on this page.
    fmt::print(app.out, "\nTotal User Groups: {}\n\n", reply.total());
    Table table(app.out, kListTable, RowEnd::tab);
    table.header({"GROUP NAME", "NETWORK GROUP", "USERS"});
    // Each group makes one row. An empty network-group list or user list shows as "N/A".
    for (const auto& group : reply.user_groups()) {
        std::vector<std::string> networkGroups;
        // Network groups are shown by name, although the filter takes IDs.
        for (const auto& networkGroup : group.network_groups()) networkGroups.push_back(networkGroup.name());
        table.row(group.group_name(), listCell(networkGroups, ListForm::brackets, "N/A"),
                  listCell(group.group_users(), ListForm::brackets, "N/A"));
    }
    // The table is flushed before the page line, so that the line comes after the rows.
    table.flush();
    printPageLine(app.out, *page);
    return {};
}

}  // namespace

// The flags are shared with the run lambda, so they stay alive as long as the command does.
std::unique_ptr<cli::Command> newUserGroupListCmd(App& app) {
    auto flags = std::make_shared<UserGroupListFlags>();
    auto cmd =
        std::make_unique<cli::Command>("list", "List user group",
                                       "List user groups with pagination. \n"
                                       "Examples:\n"
                                       "  user-group list              # List first page of user group\n"
                                       "  user-group list --page 2          # Get second page\n"
                                       "  user-group list --filter temp     # Filter by user group name");
    cmd->flags().stringVar(&flags->filter, "filter", "", "", "Filter by user group name");
    // This flag is named "network-group", not the "network-groups" used by create and update.
    cmd->flags().stringVar(&flags->networkGroupIDs, "network-group", "", "", "Filter by network group IDs");
    cmd->registerFlagCompletion("network-group", completeNetworkGroupIds(app, Values::commaList));
    addJsonFlag(*cmd, app, flags->json);
    addPageFlags(*cmd, flags->paging);
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserGroupList(app, *flags); };
    return cmd;
}

}  // namespace kova
