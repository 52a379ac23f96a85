// kovacli auth mfa-enable: makes an account sign in with a second factor.
#include <fmt/ostream.h>

#include "cmd/auth/auth.h"
#include "cmd/auth/helpers.h"
#include "client/call.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

struct AuthMfaEnableFlags {
    std::string username;
};

util::Status runAuthMfaEnable(App& app, const AuthMfaEnableFlags& flags) {
    auto done = callAuthorized(app, &ManagerClient::AuthEnableUserMfa, usernameOf(flags.username),
                               "auth enable MFA failed");
    if (!done.ok()) return done.error();
    fmt::print(app.out, "Successfully enabled MFA for user {}\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthMfaEnableCmd(App& app) {
    auto flags = std::make_shared<AuthMfaEnableFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "mfa-enable", "Enable MFA for user account",
        "Enable multi-factor authentication (MFA) for a user account.\n"
        "MFA must be enabled before users can use TOTP, email, or SMS for authentication.\n\n"
        "Examples:\n"
        "  kovacli auth mfa-enable --username kovaadmin");
    addUsernameFlag(*cmd, flags->username, "Username to enable MFA");
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthMfaEnable(app, *flags); };
    return cmd;
}

}  // namespace kova
