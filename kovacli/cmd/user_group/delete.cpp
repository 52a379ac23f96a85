// kovacli user-group delete: removes one user group by name.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmdutil/id_completion.h"
#include "cmd/user_group/user_group.h"

namespace kova {
namespace {

struct UserGroupDeleteFlags {
    std::string groupName;
};

util::Status runUserGroupDelete(App& app, const UserGroupDeleteFlags& flags) {
    pb::UserGroup::Name request;
    request.set_group_name(flags.groupName);
    auto reply = callAuthorized(app, &ManagerClient::UserGroupDelete, request, "user group delete failed");
    if (!reply.ok()) return reply.error();
    fmt::print(app.out, "Successfully deleted user group '{}'\n", flags.groupName);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUserGroupDeleteCmd(App& app) {
    auto flags = std::make_shared<UserGroupDeleteFlags>();
    auto cmd = std::make_unique<cli::Command>("delete", "delete user group",
                                              "delete existing user group based on user group name");
    cmd->flags().stringVar(&flags->groupName, "name", "n", "", "User group name to be deleted");
    cmd->flags().markRequired("name");
    cmd->registerFlagCompletion("name", completeUserGroupNames(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserGroupDelete(app, *flags); };
    return cmd;
}

}  // namespace kova
