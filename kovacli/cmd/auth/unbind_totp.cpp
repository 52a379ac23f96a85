// kovacli auth unbind-totp: removes an account's authenticator app.
#include <fmt/ostream.h>

#include "cmd/auth/auth.h"
#include "cmd/auth/helpers.h"
#include "client/call.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

struct AuthUnbindTotpFlags {
    std::string username;
};

util::Status runAuthUnbindTotp(App& app, const AuthUnbindTotpFlags& flags) {
    auto done =
        callAuthorized(app, &ManagerClient::AuthUnbindTotp, usernameOf(flags.username), "auth unbind TOTP failed");
    if (!done.ok()) return done.error();
    fmt::print(app.out, "Successfully unbind TOTP authenticator from user {}\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthUnbindTotpCmd(App& app) {
    auto flags = std::make_shared<AuthUnbindTotpFlags>();
    auto cmd = std::make_unique<cli::Command>("unbind-totp", "Unbind TOTP authenticator from user account",
                                              "Unbind TOTP authenticator app from the specified user account.\n"
                                              "Only username is required.\n\n"
                                              "Examples:\n"
                                              "  kovacli auth unbind-totp --username kovaadmin");
    addUsernameFlag(*cmd, flags->username, "Username to unbind TOTP");
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthUnbindTotp(app, *flags); };
    return cmd;
}

}  // namespace kova
