// kovacli auth set-new-password: sets a password with the temporary token
// that a password recovery handed out.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmdutil/secret_input.h"

namespace kova {
namespace {

// Each value can be passed as a flag or read from standard input through readSecretsFromStdin.
struct AuthSetNewPasswordFlags {
    std::string accessToken;
    std::string newPassword;
};

util::Status runAuthSetNewPassword(App& app, const AuthSetNewPasswordFlags& flags) {
    // The Manager judges the password; the temporary token is its proof.
    pb::Auth::SetNewPassword request;
    // The temporary token goes in the request body together with the password.
    request.set_access_token(flags.accessToken);
    request.set_new_password(flags.newPassword);
    // No local password rule is applied first, so a weak password comes back as the Manager's
    // refusal under this text.
    auto set = callBare(app, &ManagerClient::AuthSetNewPassword, request, "failed to set new password");
    if (!set.ok()) return set.error();
    fmt::print(app.out, "Successfully set new password\n");
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthSetNewPasswordCmd(App& app) {
    // Kept alive by the run closure, which reads the parsed flags.
    auto flags = std::make_shared<AuthSetNewPasswordFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "set-new-password", "Set new password using temporary access token",
        "Set a new password using a temporary access token from password retrieval.\n"
        "This is typically used after password recovery when you have received a temporary token.\n\n"
        "Examples:\n"
        "  kovacli auth set-new-password --access-token <token> --new-password \"Gimb4!Rowtz\"");
    cmd->flags().stringVar(&flags->accessToken, "access-token", "", "",
                           "Temporary access token from password retrieval (required)");
    cmd->flags().stringVar(&flags->newPassword, "new-password", "p", "", "New password to set (required)");
    // Both values are required, whether given as flags or through standard input.
    cmd->flags().markRequired("access-token");
    cmd->flags().markRequired("new-password");
    // Only the new password is marked isNew; the access token is read as an existing secret.
    readSecretsFromStdin(
        *cmd, app.in,
        {{"access-token", "access token"}, {.flag = "new-password", .what = "new password", .isNew = true}});
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthSetNewPassword(app, *flags); };
    return cmd;
}

}  // namespace kova
