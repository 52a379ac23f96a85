// kovacli auth unbind-email: removes the address bound to an account.
#include <fmt/ostream.h>

#include "cmd/auth/auth.h"
#include "cmd/auth/helpers.h"
#include "client/call.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

struct AuthUnbindEmailFlags {
    std::string username;
};

util::Status runAuthUnbindEmail(App& app, const AuthUnbindEmailFlags& flags) {
    // Only the account is named; the Manager knows which address it has.
    pb::Auth::UnbindEmail request;
    request.set_username(flags.username);
    auto done = callAuthorized(app, &ManagerClient::AuthUnbindEmail, request, "auth unbind email failed");
    if (!done.ok()) return done.error();
    fmt::print(app.out, "Successfully unbind email from user {}\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthUnbindEmailCmd(App& app) {
    auto flags = std::make_shared<AuthUnbindEmailFlags>();
    auto cmd =
        std::make_unique<cli::Command>("unbind-email", "Unbind email from user account",
                                       "Unbind email from the specified user account. Only username is required.");
    addUsernameFlag(*cmd, flags->username, "Username to unbind email");
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthUnbindEmail(app, *flags); };
    return cmd;
}

}  // namespace kova
