// kovacli user-group delete: removes one user group by name.
#include <fmt/ostream.h>

#include "manager/cmd/call.h"
#include "manager/cmd/id_completion.h"
#include "manager/cmd/user_group_commands.h"

namespace kova {
namespace {

struct deleteUserGroupFlags {
    std::string groupName;
};

// Deletes by name, not by ID. The name goes unchanged into a UserGroup::Name request, and the
// confirmation echoes it only after callAuthorized succeeded.
util::Status rundeleteUserGroup(App& app, const deleteUserGroupFlags& flags) {
    pb::UserGroup::Name request;
    request.set_group_name(flags.groupName);
    auto reply = callAuthorized(app, &ManagerClient::UserGroupDelete, request, "user group delete failed");
    if (!reply.ok()) return reply.error();
    fmt::print(app.out, "Successfully deleted user group '{}'\n", flags.groupName);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newDeleteUserGroupCmd(App& app) {
    auto flags = std::make_shared<deleteUserGroupFlags>();
    auto cmd = std::make_unique<cli::Command>("delete", "delete user group",
                                              "delete existing user group based on user group name");
    // Unlike the service-node IDs, this flag also takes the short form -n. Completion below
    // suggests existing group names.
    cmd->flags().stringVar(&flags->groupName, "name", "n", "", "User group name to be deleted");
    cmd->flags().markRequired("name");
    cmd->registerFlagCompletion("name", completeUserGroupNames(app));
    // The closure keeps the shared flags alive and reads them at run time, after parsing has
    // filled groupName.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return rundeleteUserGroup(app, *flags); };
    return cmd;
}

}  // namespace kova
