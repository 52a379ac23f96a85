// kovacli auth mfa-disable: lets an account sign in without a second factor.
#include <fmt/ostream.h>

#include "cmd/auth/auth.h"
#include "cmd/auth/helpers.h"
#include "client/call.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

struct AuthMfaDisableFlags {
    std::string username;
};

util::Status runAuthMfaDisable(App& app, const AuthMfaDisableFlags& flags) {
    auto done = callAuthorized(app, &ManagerClient::AuthDisableUserMfa, usernameOf(flags.username),
                               "auth disable MFA failed");
    if (!done.ok()) return done.error();
    fmt::print(app.out, "Successfully disabled MFA for user {}\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthMfaDisableCmd(App& app) {
    auto flags = std::make_shared<AuthMfaDisableFlags>();
    auto cmd = std::make_unique<cli::Command>("mfa-disable", "Disable MFA for user account",
                                              "Disable multi-factor authentication (MFA) for a user account.\n"
                                              "This will disable MFA login requirement for the user.\n\n"
                                              "Examples:\n"
                                              "  kovacli auth mfa-disable --username kovaadmin");
    addUsernameFlag(*cmd, flags->username, "Username to disable MFA");
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthMfaDisable(app, *flags); };
    return cmd;
}

}  // namespace kova
