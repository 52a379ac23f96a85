// kovacli user list: regular and short-term users, page by page.
#include <fmt/ostream.h>

#include "cmd/user/shared/user_listing.h"
#include "cmd/user/user.h"
#include "cmdutil/account_types.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"
#include "cmdutil/paging.h"
#include "cmdutil/rules/user_rules.h"
#include "cmdutil/split.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

// Empty strings mean the filter is not applied; paging carries the page flags that addPageFlags
// binds.
struct UserListFlags {
    PageFlags paging;
    std::string filter;
    std::string userType;
    std::string userGroupName;
    std::string status;
    bool json = false;
};

// Runs as a pre-run check. An empty --type passes, and any other value must satisfy
// isRegularAccountType or the command stops before any call is made.
util::Status checkListUser(const UserListFlags& flags) {
    if (!flags.userType.empty() && !isRegularAccountType(flags.userType)) {
        return util::errorf("invalid user type '{}'. Must be one of: 'regularUser', 'shortTermUser'",
                            flags.userType);
    }
    return {};
}

util::Status runUserList(App& app, const UserListFlags& flags) {
    pb::User::ListRequest request = newUserListRequest(flags.filter, flags.status);
    // --type narrows the listing to one account type, like the other filters.
    if (!flags.userType.empty()) {
        request.add_account_type(flags.userType);
    } else {
        request.add_account_type(std::string(kRegularUser));
        request.add_account_type(std::string(kShortTermUser));
    }
    // The group filter is added only when --group-name is given.
    if (!flags.userGroupName.empty()) request.add_user_groups(flags.userGroupName);
    // Bundles the list call, its error message, a pair of labels and the accessor for the repeated
    // users field. The JSON path and the table path therefore share one description of the call.
    const Listing listing{&ManagerClient::RegularUserList,
                          "failed to get user list",
                          {"users", "Filtered users"},
                          &pb::User::List::mutable_users};
    // The JSON path fetches and prints the page itself and returns early.
    if (flags.json) return printJsonListing(app, flags.paging, request, listing);
    // Fetches the page that the paging flags select; a failed fetch returns its error before
    // anything is printed.
    auto page = fetchListing(app, flags.paging, request, listing);
    if (!page.ok()) return page.error();
    const auto& reply = page->reply;

    printUserListSummary(app.out, "Users", reply);
    Table table(app.out);
    table.header({"USERNAME", "GROUP", "STATUS", "TYPE", "DEVICECOUNT", "EXPIRE TIME", "ENFORCEDMFA"});
    for (const auto& user : reply.users()) {
        // formatList puts all of a user's groups into the one GROUP cell.
        table.row(user.username(), formatList(user.user_group()), user.user_status(), user.account_type(),
                  user.device_num(), user.expire_at(), user.enforced_mfa());
    }
    // Flushed before the page line, so the table is printed ahead of it.
    table.flush();
    printPageLine(app.out, *page);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUserListCmd(App& app) {
    auto flags = std::make_shared<UserListFlags>();
    auto cmd = std::make_unique<cli::Command>("list", "List users",
                                              "List users with pagination. \n"
                                              "Examples:\n"
                                              "  user list                    # List first page of users\n"
                                              "  user list --page 2          # Get second page\n"
                                              "  user list --filter john     # Filter by username\n"
                                              "  user list --type regular    # Filter by user type");
    cmd->flags().stringVar(&flags->filter, "filter", "", "", "Filter by username");
    cmd->flags().stringVar(&flags->userType, "type", "", "", "Filter by user type");
    cmd->flags().stringVar(&flags->userGroupName, "group-name", "", "", "Filter by user group name");
    cmd->registerFlagCompletion("group-name", completeUserGroupNames(app));
    cmd->flags().stringVar(&flags->status, "status", "", "", "Filter by status");
    addJsonFlag(*cmd, app, flags->json);
    addPageFlags(*cmd, flags->paging);
    // Pre-run, so a bad --type is refused before runUserList contacts the server.
    cmd->addPreRun([flags](cli::Command&, const cli::Args&) { return checkListUser(*flags); });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserList(app, *flags); };
    return cmd;
}

}  // namespace kova
