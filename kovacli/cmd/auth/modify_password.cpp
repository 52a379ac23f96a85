// kovacli auth modify-password: the signed-in administrator changes their
// own password.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/password_rule.h"
#include "cmdutil/secret_input.h"

namespace kova {
namespace {

// Both passwords come from flags, or from standard input when the variants set up by
// readSecretsFromStdin are used.
struct AuthModifyPasswordFlags {
    std::string oldPassword;
    std::string newPassword;
};

util::Status runAuthModifyPassword(App& app, const AuthModifyPasswordFlags& flags) {
    // The username is not a flag. It is read from the signed-in session through AdminUserInfo, so
    // the change always applies to the caller's own account.
    auto me =
        callAuthorized(app, &ManagerClient::AdminUserInfo, pb::Empty(), "failed to get current user info");
    if (!me.ok()) return me.error();
    // An empty username stops the command here instead of sending a change for no account.
    if (me->username().empty()) return util::Error("cannot determine current username from login session");

    pb::Auth::ModifyPasswordRequest request;
    request.set_username(me->username());
    request.set_old_password(flags.oldPassword);
    request.set_new_password(flags.newPassword);
    pb::Empty reply;
    // There are two levels of failure: the result itself, then the gRPC status it holds. The
    // second is handed to passwordChangeError together with the failure text.
    auto status = callAuthorizedForStatus(app, &ManagerClient::AuthModifyPassword, request, reply);
    if (!status.ok()) return status.error();
    if (!status->ok()) return passwordChangeError(*status, "modify password failed");
    printEscaped(app.out, "Successfully modified password for user {}\n", me->username());
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthModifyPasswordCmd(App& app) {
    // Shared with the pre-run and run closures, which both read the parsed values.
    auto flags = std::make_shared<AuthModifyPasswordFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "modify-password", "Modify current user password",
        fmt::format("Modify current logged-in user's password by providing old password and new password.\n"
                    "The username is automatically obtained from the login token.\n\n{}",
                    kPasswordPolicyHelp));
    cmd->flags().stringVar(&flags->oldPassword, "old-password", "o", "", "Old password");
    cmd->flags().stringVar(&flags->newPassword, "new-password", "n", "", "New password");
    cmd->flags().markRequired("old-password");
    cmd->flags().markRequired("new-password");
    // With both -stdin flags the old password is the first line, the new one the second.
    readSecretsFromStdin(
        *cmd, app.in,
        {{"old-password", "old password"}, {.flag = "new-password", .what = "new password", .isNew = true}});
    // The new password is checked against the local rule before run, so a weak one fails before
    // any call reaches the Manager. The old password is not checked here.
    cmd->addPreRun([flags](cli::Command&, const cli::Args&) {
        return validatePassword(flags->newPassword, "new password");
    });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthModifyPassword(app, *flags); };
    return cmd;
}

}  // namespace kova
