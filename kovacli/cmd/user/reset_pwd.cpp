// kovacli user reset-pwd: sets a new password for a user or administrator.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/user/user.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/password_rule.h"
#include "cmdutil/secret_input.h"

namespace kova {
namespace {

// Both flags are required; newPassword may instead come from stdin via readSecretsFromStdin.
struct UserResetPwdFlags {
    std::string username;
    std::string newPassword;
};

util::Status runUserResetPwd(App& app, const UserResetPwdFlags& flags) {
    pb::User::ResetPassword request;
    request.set_username(flags.username);
    request.set_new_password(flags.newPassword);
    pb::Empty reply;
    // There are two levels of failure. The outer result fails when the call itself fails. The
    // inner status fails when the server answers with an error, which passwordChangeError turns
    // into the message.
    auto status = callAuthorizedForStatus(app, &ManagerClient::UserResetPassword, request, reply);
    if (!status.ok()) return status.error();
    if (!status->ok()) return passwordChangeError(*status, "reset password failed");
    printEscaped(app.out, "Successfully reset password for user {}\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUserResetPwdCmd(App& app) {
    auto flags = std::make_shared<UserResetPwdFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "reset-pwd", "Reset password for user",
        fmt::format("Reset password for user/admin\n\n{}", kPasswordPolicyHelp));
    cmd->flags().stringVar(&flags->username, "username", "u", "", "Username for Reset Password");
    cmd->registerFlagCompletion("username", completeUsernames(app));
    cmd->flags().stringVar(&flags->newPassword, "new-pwd", "n", "", "New passworkd for Reset Password");
    cmd->flags().markRequired("username");
    cmd->flags().markRequired("new-pwd");
    // Lets new-pwd be read from app.in rather than given on the command line.
    readSecretsFromStdin(*cmd, app.in, {{.flag = "new-pwd", .what = "new password", .isNew = true}});
    // Checked locally before run, so a password that validatePassword rejects never reaches the
    // server.
    cmd->addPreRun([flags](cli::Command&, const cli::Args&) {
        return validatePassword(flags->newPassword, "password");
    });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserResetPwd(app, *flags); };
    return cmd;
}

}  // namespace kova
