// kovacli user admin-list: administrators, page by page.
#include <fmt/ostream.h>

#include "cmd/user/shared/user_listing.h"
#include "cmd/user/user.h"
#include "cmdutil/account_types.h"
#include "cmdutil/json/output.h"
#include "cmdutil/paging.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

struct UserAdminListFlags {
    PageFlags paging;
    std::string filter;
    std::string permission;
    std::string status;
    bool json = false;
};

// Runs as a pre-run check, before any call. An empty --permission is allowed and means both admin
// types; anything else must be exactly networkAdmin or serviceAdmin.
util::Status checkListAdmin(const UserAdminListFlags& flags) {
    if (!flags.permission.empty() && flags.permission != kNetworkAdmin && flags.permission != kServiceAdmin) {
        return util::errorf("invalid permission type '{}'. Must be one of: 'networkAdmin', 'serviceAdmin'",
                            flags.permission);
    }
    return {};
}

util::Status runUserAdminList(App& app, const UserAdminListFlags& flags) {
    pb::User::ListRequest request = newUserListRequest(flags.filter, flags.status);
    // The request always names at least one account type, either the chosen one or both admin
    // types, so the listing asks for admin types only.
    if (!flags.permission.empty()) {
        request.add_account_type(flags.permission);
    } else {
        request.add_account_type(std::string(kNetworkAdmin));
        request.add_account_type(std::string(kServiceAdmin));
    }
    // Binds the list call, its failure message, the nouns used in output and the accessor for the
    // reply's users, so the shared paging helpers can drive this listing.
    const Listing listing{&ManagerClient::AdminUserList,
                          "failed to get admin list",
                          {"admins", "Filtered admins"},
                          &pb::User::List::mutable_users};
    // JSON output takes the shared paged-listing path whole; the summary, table and page line
    // below are for text output only.
    if (flags.json) return printJsonListing(app, flags.paging, request, listing);
    auto page = fetchListing(app, flags.paging, request, listing);
    if (!page.ok()) return page.error();
    const auto& reply = page->reply;

    // Output order is the summary line, then one table row per user in reply order, then the page
    // line.
    printUserListSummary(app.out, "Admins", reply);
    Table table(app.out);
    table.header({"USERNAME", "STATUS", "TYPE"});
    for (const auto& user : reply.users())
        table.row(user.username(), user.user_status(), user.account_type());
    // Flushed before printPageLine, so the table comes out ahead of the page line.
    table.flush();
    printPageLine(app.out, *page);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUserAdminListCmd(App& app) {
    auto flags = std::make_shared<UserAdminListFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "admin-list", "List admins",
        "List admins with pagination. \n"
        "Examples:\n"
        "  admin list                               # List all admin types (networkAdmin and serviceAdmin)\n"
        "  admin list --page 2                      # Get second page\n"
        "  admin list --filter john                 # Filter by admin username\n"
        "  admin list --permission networkAdmin     # Filter by networkAdmin type only\n"
        "  admin list --permission serviceAdmin     # Filter by serviceAdmin type only");
    cmd->flags().stringVar(&flags->filter, "filter", "", "", "Filter by admin username");
    cmd->flags().stringVar(&flags->permission, "permission", "", "", "Filter by admin permission type");
    cmd->flags().stringVar(&flags->status, "status", "", "", "Filter by status");
    addJsonFlag(*cmd, app, flags->json);
    addPageFlags(*cmd, flags->paging);
    // Added as a pre-run step, so a bad --permission fails before anything is fetched.
    cmd->addPreRun([flags](cli::Command&, const cli::Args&) { return checkListAdmin(*flags); });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserAdminList(app, *flags); };
    return cmd;
}

}  // namespace kova
