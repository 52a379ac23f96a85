// kovacli auth login: password sign-in, with the second-factor dialogue
// when the account demands one.
#include <fmt/format.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/secret_input.h"

namespace kova {
namespace {

// Both fields are required flags, and the password may come from app.in instead of the command
// line.
struct AuthLoginFlags {
    std::string username;
    std::string password;
};

util::Status runAuthLogin(App& app, const AuthLoginFlags& flags) {
    // Checked before the Manager is contacted, so a sign-in whose tokens could not be stored is
    // never attempted.
    if (auto savable = checkTokensSavable(app); !savable.ok()) return savable;
    pb::Auth::LoginWithPassword request;
    *request.mutable_device_info() = cliDeviceInfo();
    request.set_username(flags.username);
    request.set_password(flags.password);
    auto reply = callBare(app, &ManagerClient::AuthLoginWithPassword, request, "login failed");
    if (!reply.ok()) return reply.error();

    // With a second factor the reply's token is only a temporary one.
    auto tokens = reply->mfa_enabled() || reply->enforced_mfa() ? handleMfaVerification(app, *reply)
                                                                : signInTokens(*reply);
    if (!tokens.ok()) return tokens.error();
    // Both paths end in completeSignIn with the same escaped success message.
    return completeSignIn(app, formatEscaped("Successfully logged in as {}\n", flags.username), *tokens);
}

}  // namespace

std::unique_ptr<cli::Command> newAuthLoginCmd(App& app) {
    auto flags = std::make_shared<AuthLoginFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "login", "Login to the system",
        "Login to the system using username and password credentials.\n\n"
        "Examples:\n"
        "  # Login using short flags\n"
        "  kovacli auth login -u kovaadmin -p K#tmo2Rq\n"
        "  \n"
        "  # Login using long flags\n"
        "  kovacli auth login --username kovaadmin --password K#tmo2Rq\n\n"
        "Note: Use double dashes (--) for long flag names or single dash (-) for short flags.");
    cmd->flags().stringVar(&flags->username, "username", "u", "", "Username for login (required)");
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    cmd->flags().stringVar(&flags->password, "password", "p", "", "Password for login (required)");
    cmd->flags().markRequired("username");
    cmd->flags().markRequired("password");
    // Lets the password be read from app.in through readSecretsFromStdin instead of the command
    // line.
    readSecretsFromStdin(*cmd, app.in, {{"password", "password"}});
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthLogin(app, *flags); };
    return cmd;
}

}  // namespace kova
