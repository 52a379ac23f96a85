// kovacli user delete: removes one user account.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmdutil/id_completion.h"
#include "cmd/user/user.h"

namespace kova {
namespace {

struct UserDeleteFlags {
    std::string username;
};

util::Status runUserDelete(App& app, const UserDeleteFlags& flags) {
    pb::User::Username request;
    request.set_username(flags.username);
    auto reply = callAuthorized(app, &ManagerClient::UserDelete, request, "failed to delete user");
    if (!reply.ok()) return reply.error();
    fmt::print(app.out, "Successfully deleted user named {}\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUserDeleteCmd(App& app) {
    auto flags = std::make_shared<UserDeleteFlags>();
    auto cmd = std::make_unique<cli::Command>("delete", "Delete user", "Delete user based on username. ");
    cmd->flags().stringVar(&flags->username, "username", "u", "", "Username to delete");
    cmd->flags().markRequired("username");
    cmd->registerFlagCompletion("username", completeUsernames(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserDelete(app, *flags); };
    return cmd;
}

}  // namespace kova
