// kovacli auth bind-email: binds an address to an account, proven by a code
// sent to it.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

// Bound to --username, --email and --code. An empty code makes the command send one and read it
// from input.
struct AuthBindEmailFlags {
    std::string username;
    std::string email;
    std::string code;
};

// Has a code sent to the address, refused when another account has it
// already, and asks for it.
util::Result<std::string> requestEmailBindingCode(App& app, const std::string& accessToken,
                                                  const std::string& email) {
    printEscaped(app.out, "Sending verification code to email: {}\n", email);
    // The send uses the same stored access token as the later bind call.
    auto sent = callWithToken(app, accessToken, &ManagerClient::AuthSendCodeToEmail,
                              emailCodeRequest(email, true), "failed to send verification code");
    if (!sent.ok()) return sent.error();
    // The send reply goes to printCodeSent, which reports the sent code to the user.
    printCodeSent(app.out, "email", email, *sent);
    // Input is read only on this path, so a run with --code never touches app.in.
    LineReader reader(app.in);
    return askCode(app, reader, "\nPlease enter the verification code from your email: ");
}

util::Status runAuthBindEmail(App& app, const AuthBindEmailFlags& flags) {
    // Tokens are loaded first, so a missing sign-in fails before any code is sent.
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    // A given --code skips the send step entirely. Whichever code is used goes into the request
    // unchanged.
    auto code = flags.code.empty() ? requestEmailBindingCode(app, tokens->accessToken, flags.email)
                                   : util::Result<std::string>(flags.code);
    if (!code.ok()) return code.error();

    fmt::print(app.out, "\nBinding email address...\n");
    pb::Auth::BindEmail request;
    request.set_username(flags.username);
    request.set_email(flags.email);
    request.set_code(*code);
    auto bound = callWithToken(app, tokens->accessToken, &ManagerClient::AuthBindEmail, request,
                               "auth bind email failed");
    if (!bound.ok()) return bound.error();
    // The address and username are printed through printEscaped rather than raw.
    printEscaped(app.out, "Successfully bind email {} to user {}\n", flags.email, flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthBindEmailCmd(App& app) {
    auto flags = std::make_shared<AuthBindEmailFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "bind-email", "Bind email to user account",
        "Bind email to user account for authentication and MFA.\n"
        "This command will:\n"
        "  1. Send a verification code to the specified email address\n"
        "  2. Prompt you to enter the verification code from your email\n"
        "  3. Complete the email binding\n\n"
        "Examples:\n"
        "  # Bind email (will prompt for code after sending verification code)\n"
        "  kovacli auth bind-email --username kovaadmin --email admin@example.com\n"
        "  \n"
        "  # Bind email with code provided (skip code sending prompt)\n"
        "  kovacli auth bind-email --username kovaadmin --email admin@example.com --code \"705218\"");
    cmd->flags().stringVar(&flags->email, "email", "e", "", "Email to bind");
    cmd->flags().stringVar(&flags->code, "code", "c", "",
                           "Verification code (optional, will prompt if not provided)");
    // Only --email is marked required here, and the username flag comes from addUsernameFlag.
    addUsernameFlag(*cmd, flags->username, "Username for bind");
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    cmd->flags().markRequired("email");
    // The lambda holds the shared struct so the flag bindings stay valid after this factory
    // returns.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthBindEmail(app, *flags); };
    return cmd;
}

}  // namespace kova
