// kovacli user-group create: a new group with its members, network groups
// and access-control rule (disabled unless --enabled true).
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/user_group/shared/access_control_flags.h"
#include "cmd/user_group/user_group.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

// The create command adds no fields to the shared flags.
struct UserGroupCreateFlags : UserGroupFlags {};

// The name is checked before the shared flags, so a bad name is reported even when other flags are
// also wrong.
util::Status checkCreateUserGroup(const UserGroupCreateFlags& flags) {
    if (auto st = checkUserGroupName(flags.userGroupName); !st.ok()) return st;
    return checkUserGroupFlags(flags);
}

util::Status runUserGroupCreate(App& app, const UserGroupCreateFlags& flags) {
    pb::UserGroup::CreateRequest request;
    fillUserGroupRequest(request, flags);
    // A failed call is returned with the message "user group creation failed", and nothing is
    // printed on standard output.
    auto reply = callAuthorized(app, &ManagerClient::UserGroupCreate, request, "user group creation failed");
    if (!reply.ok()) return reply.error();
    // printEscaped is used because the name is the user's own text.
    printEscaped(app.out, "Successfully created new user group '{}'\n", flags.userGroupName);
    // The Manager skips users that already belong to a group without saying so.
    if (!flags.users.empty()) {
        // The note is printed only when --users was given, after the success line.
        fmt::print(
            app.out,
            "\nNote: \n"
            "- Each user can only belong to ONE user group at a time\n"
            "- If a user is already in another group, they will be skipped silently\n"
            "- Please run 'kovacli user-group list --filter <group-name>' to verify which users were actually "
            "added\n"
            "- If users are missing, check if they are already in another group with 'kovacli user list'\n");
    }
    return {};
}

}  // namespace

// flags lives in a shared_ptr held by the pre-run and run lambdas, so it outlives this function.
// app is captured by reference, so it must outlive the command.
std::unique_ptr<cli::Command> newUserGroupCreateCmd(App& app) {
    auto flags = std::make_shared<UserGroupCreateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "create", "Create user group",
        "Create a new user group, which belongs to a network group and has designated users\n"
        "\t\tCan also set Access Control, will be defaulted to \"Disabled\"");
    // create's defaults for weekdays and for the start and end times are empty. Without these
    // flags the clock check is skipped and empty values are sent.
    addUserGroupFlags(*cmd, *flags,
                      {.groupNameUsage = "User group name for group creation",
                       .usersUsage = "User name of users to be added to this group (comma-separated)",
                       .weekdaysDefault = "",
                       .startTimeDefault = "",
                       .startTimeUsage = "Access time rule start time (HH:MM)",
                       .endTimeDefault = "",
                       .endTimeUsage = "Access time rule end time (HH:MM)"});
    cmd->registerFlagCompletion("network-groups", completeNetworkGroupIds(app, Values::commaList));
    cmd->registerFlagCompletion("users", completeUsernames(app, Values::commaList));
    // The pre-run checks fail the command before runUserGroupCreate builds or sends a request.
    cmd->addPreRun([flags](cli::Command&, const cli::Args&) { return checkCreateUserGroup(*flags); });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserGroupCreate(app, *flags); };
    return cmd;
}

}  // namespace kova
