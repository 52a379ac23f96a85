// kovacli user-group update: replaces a group's members, network groups and
// access-control rule. Nothing is read from the current group: every field
// left out is sent with its default.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/user_group/shared/access_control_flags.h"
#include "cmd/user_group/user_group.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

// The update command adds no fields to the shared flags.
struct UserGroupUpdateFlags : UserGroupFlags {};

// The request is built only from the flags, through the same fillUserGroupRequest as create. Any
// flag left out is sent with its default value.
util::Status runUserGroupUpdate(App& app, const UserGroupUpdateFlags& flags) {
    pb::UserGroup::UpdateRequest request;
    fillUserGroupRequest(request, flags);
    // A failed call is returned with the message "failed to update user group", and no success
    // line is printed.
    auto reply = callAuthorized(app, &ManagerClient::UserGroupUpdate, request, "failed to update user group");
    if (!reply.ok()) return reply.error();
    printEscaped(app.out, "Successfully updated user group '{}'\n", flags.userGroupName);
    // The note is printed only when --users was given, because only then is the member list
    // replaced.
    if (!flags.users.empty()) {
        fmt::print(
            app.out,
            "\nNote:\n"
            "- Each user can only belong to ONE user group at a time\n"
            "- Update operation will replace the current member list with the new list\n"
            "- Please run 'kovacli user-group list --filter <group-name>' to verify the actual members\n");
    }
    return {};
}

}  // namespace

// As in create, the flags are held in a shared_ptr by both lambdas, and app must outlive the
// command.
std::unique_ptr<cli::Command> newUserGroupUpdateCmd(App& app) {
    auto flags = std::make_shared<UserGroupUpdateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "update", "Update a user group",
        "Update user group name, user or access control. ***If you do NOT specify access control flags, it will be "
        "set to NOT enabled and unlimited");
    // update's defaults cover the whole week from 00:00:00 to 23:59:59. Together with enabled
    // "false" and limit type "unlimited", a run that gives no access-control flags sends an open,
    // disabled rule.
    addUserGroupFlags(*cmd, *flags,
                      {.groupNameUsage = "(Required) Origin User group name to be updated",
                       .usersUsage = "Users (comma-separated)",
                       .weekdaysDefault = "monday,tuesday,wednesday,thursday,friday,saturday,sunday",
                       .startTimeDefault = "00:00:00",
                       .startTimeUsage = "Access time rule start time (HH:MM:SS)",
                       .endTimeDefault = "23:59:59",
                       .endTimeUsage = "Access time rule end time (HH:MM:SS)"});
    // Unlike create, the group name here completes from existing groups, because it names a group
    // to change.
    cmd->registerFlagCompletion("group-name", completeUserGroupNames(app));
    cmd->registerFlagCompletion("network-groups", completeNetworkGroupIds(app, Values::commaList));
    cmd->registerFlagCompletion("users", completeUsernames(app, Values::commaList));
    // Only the shared flag checks run here. A missing --group-name is caught by markRequired in
    // addUserGroupFlags.
    cmd->addPreRun([flags](cli::Command&, const cli::Args&) { return checkUserGroupFlags(*flags); });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserGroupUpdate(app, *flags); };
    return cmd;
}

}  // namespace kova
