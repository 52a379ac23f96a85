// kovacli auth login-email-code: sign-in with a one-time code sent by e-mail.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"
#include "cmdutil/escaped_print.h"

namespace kova {
namespace {

// Filled from --email and --code. An empty code means none was given, so the command has one sent
// and prompts for it.
struct AuthLoginEmailCodeFlags {
    std::string email;
    std::string code;
};

// Has a code sent to the address and asks for it.
util::Result<std::string> requestEmailCode(App& app, const std::string& email) {
    printEscaped(app.out, "Sending verification code to email: {}\n", email);
    // checkOccupied is false here, so the address is not required to be unused.
    auto sent = callBare(app, &ManagerClient::AuthSendCodeToEmail, emailCodeRequest(email, false),
                         "failed to send verification code");
    if (!sent.ok()) return sent.error();
    // The reply may carry the code itself; printCodeDelivered shows it only when it is non-empty.
    printCodeDelivered(app.out, email, *sent);
    LineReader reader(app.in);
    // askCode treats an empty line as an error instead of asking again, and that error ends the
    // command.
    return askCode(app, reader, "Enter verification code: ");
}

// Savability is checked first, so no code is sent and no sign-in is made when the tokens could not
// be stored afterwards.
util::Status runAuthLoginEmailCode(App& app, const AuthLoginEmailCodeFlags& flags) {
    if (auto savable = checkTokensSavable(app); !savable.ok()) return savable;
    // A code from the command line is taken exactly as typed.
    auto code =
        flags.code.empty() ? requestEmailCode(app, flags.email) : util::Result<std::string>(flags.code);
    // Reached on a failed send, an unreadable answer or an empty code; a code given by flag always
    // passes.
    if (!code.ok()) return code.error();

    // The request carries the fixed CLI device identity, the address from the flag and the code.
    pb::Auth::LoginWithEmail request;
    *request.mutable_device_info() = cliDeviceInfo();
    request.set_email(flags.email);
    request.set_email_code(*code);
    auto reply = callBare(app, &ManagerClient::AuthLoginWithEmailCode, request, "login failed");
    if (!reply.ok()) return reply.error();
    // A reply without tokens is an error even though the call itself succeeded.
    auto tokens = signInTokens(*reply);
    if (!tokens.ok()) return tokens.error();
    // Prints the success line, then saves the tokens; a save failure becomes the command's error.
    return completeSignIn(app, formatEscaped("Successfully logged in with email: {}\n", flags.email),
                          *tokens);
}

}  // namespace

std::unique_ptr<cli::Command> newAuthLoginEmailCodeCmd(App& app) {
    // Shared with the run closure so the flag storage outlives this function; flag parsing writes
    // into it before run reads it.
    auto flags = std::make_shared<AuthLoginEmailCodeFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "login-email-code", "Login using email and verification code",
        "Login to the system using email address and verification code.\n"
        "The system will automatically send a verification code to your email, then prompt you to enter it.\n\n"
        "Examples:\n"
        "  # Login with email (will auto-send code and prompt for input)\n"
        "  kovacli auth login-email-code --email admin@example.com\n"
        "  \n"
        "  # Login with email and code (skip auto-send if code is already available)\n"
        "  kovacli auth login-email-code --email admin@example.com --code \"705218\"");
    cmd->flags().stringVar(&flags->email, "email", "e", "", "Email address for login (required)");
    cmd->flags().stringVar(&flags->code, "code", "c", "",
                           "Verification code (optional, will prompt if not provided)");
    // Only the address is required; the code stays optional.
    cmd->flags().markRequired("email");
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthLoginEmailCode(app, *flags); };
    return cmd;
}

}  // namespace kova
