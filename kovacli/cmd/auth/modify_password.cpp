// kovacli auth modify-password: the signed-in administrator changes their
// own password.
#include <fmt/ostream.h>

#include "cmd/auth/auth.h"
#include "client/call.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/password_rule.h"
#include "cmdutil/secret_input.h"

namespace kova {
namespace {

struct AuthModifyPasswordFlags {
    std::string oldPassword;
    std::string newPassword;
};

constexpr const char* kPolicyRefused =
    "modify password failed: Password must be 8-128 characters and contain at least one letter, one number, "
    "and one special character (!, [, ], @, #, *, &, $, _, ., -)";

util::Status runAuthModifyPassword(App& app, const AuthModifyPasswordFlags& flags) {
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    auto me = callWithToken(app, tokens->accessToken, &ManagerClient::AdminUserInfo, pb::Empty(),
                            "failed to get current user info");
    if (!me.ok()) return me.error();
    if (me->username().empty()) return util::Error("cannot determine current username from login session");

    pb::Auth::ModifyPasswordRequest request;
    request.set_username(me->username());
    request.set_old_password(flags.oldPassword);
    request.set_new_password(flags.newPassword);
    pb::Empty reply;
    const grpc::Status status =
        callForStatus(app, &tokens->accessToken, &ManagerClient::AuthModifyPassword, request, reply);
    if (!status.ok()) {
        // The Manager's own password checks name their rule; such a refusal
        // is answered with the policy instead of the raw reason.
        if (statusMentions(status, {"regexp pattern", "strength too low"})) return util::Error(kPolicyRefused);
        return util::errorf("modify password failed: {}", grpcErrorDesc(status));
    }
    printEscaped(app.out, "Successfully modified password for user {}\n", me->username());
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthModifyPasswordCmd(App& app) {
    auto flags = std::make_shared<AuthModifyPasswordFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "modify-password", "Modify current user password",
        "Modify current logged-in user's password by providing old password and new password.\n"
        "The username is automatically obtained from the login token.\n\n"
        "Password Policy:\n"
        "  - Length: 8-128 characters\n"
        "  - Must contain at least one letter (a-zA-Z)\n"
        "  - Must contain at least one number (0-9)\n"
        "  - Must contain at least one special character: !, [, ], @, #, *, &, $, _, ., -");
    cmd->flags().stringVar(&flags->oldPassword, "old-password", "o", "", "Old password");
    cmd->flags().stringVar(&flags->newPassword, "new-password", "n", "", "New password");
    cmd->flags().markRequired("old-password");
    cmd->flags().markRequired("new-password");
    // With both -stdin flags the old password is the first line, the new one the second.
    readSecretsFromStdin(*cmd, app.in, {{"old-password", "old password"}, {"new-password", "new password"}});
    cmd->addPreRun([flags](cli::Command&, const cli::Args&) {
        return validatePassword(flags->newPassword, "new password");
    });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthModifyPassword(app, *flags); };
    return cmd;
}

}  // namespace kova
