// kovacli auth retrieve-pwd: resets a forgotten admin password with a code
// sent to the admin's e-mail address.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/password_rule.h"

namespace kova {
namespace {

// Holds only the address; the code and the new password are always typed at prompts.
struct AuthRetrievePwdFlags {
    std::string email;
};

// Returned when 'quit' is typed at either the code prompt or the password prompt.
constexpr std::string_view kCancelled = "password recovery cancelled by user";

// Asks until a password that meets the rule is typed; each weak one is
// explained and nothing is sent for it.
util::Result<std::string> askNewPassword(App& app, LineReader& reader) {
    // There is no retry limit. The loop ends only on a read failure, a quit, or a password that
    // passes the rule.
    for (;;) {
        util::Result<std::string> password = [&] {
            // Scoped inside the lambda, so the hidden typing ends as soon as this one answer has
            // been read.
            const HiddenTyping hidden(app.in);
            return ask(app.out, reader, "\nEnter new password (or 'quit' to cancel): ");
        }();
        if (!password.ok()) return password;
        // The quit check comes before validation, so 'quit' cancels even though it would fail the
        // password rule.
        if (isQuit(*password, kAuthQuitRule)) return util::Error(std::string(kCancelled));
        if (auto valid = validatePassword(*password, "Password"); !valid.ok()) {
            printEscaped(app.out, "{}. Please try again.\n", valid.error());
            continue;
        }
        return password;
    }
}

util::Status runAuthRetrievePwd(App& app, const AuthRetrievePwdFlags& flags) {
    printEscaped(app.out, "Sending verification code to email: {}\n", flags.email);
    // The same request the e-mail sign-in sends, with checkOccupied false, because the address
    // must belong to an existing admin.
    auto sent = callBare(app, &ManagerClient::AuthSendCodeToEmail, emailCodeRequest(flags.email, false),
                         "failed to send email code");
    if (!sent.ok()) return sent.error();
    fmt::print(app.out, "Verification code sent successfully!\n");

    // One reader serves both the code prompt and the password prompts.
    LineReader reader(app.in);
    // An empty answer asks again, and 'quit' ends with kCancelled.
    auto code = askCodeUntilGiven(
        app, reader, "\nEnter verification code received in email (or 'quit' to cancel): ", kCancelled);
    if (!code.ok()) return code.error();
    // The code is not checked until the final request, so a wrong code only shows up after the new
    // password has been typed.
    auto password = askNewPassword(app, reader);
    if (!password.ok()) return password.error();

    // The admin account is named by its address.
    pb::Auth::RetrievePasswordRequest request;
    request.set_username(flags.email);
    request.set_email_code(*code);
    request.set_new_password(*password);
    // Any refusal, whether for the code or the password, ends the command with the "password reset
    // failed" text.
    auto reset = callBare(app, &ManagerClient::AuthRetrievePassword, request, "password reset failed");
    if (!reset.ok()) return reset.error();
    printEscaped(app.out, "\nSuccessfully reset password for email '{}'\n", flags.email);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthRetrievePwdCmd(App& app) {
    // Kept alive by the run closure, which reads the address from it.
    auto flags = std::make_shared<AuthRetrievePwdFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "retrieve-pwd", "Retrieve (reset) admin password",
        fmt::format("Retrieve (reset) admin password by email verification code.\n"
                    "This command is used when you forget your password and need to reset it.\n\n"
                    "Process:\n"
                    "  1. Provide the admin email address\n"
                    "  2. System will send a verification code to the email\n"
                    "  3. Enter the verification code when prompted\n"
                    "  4. Enter your new password when prompted\n\n"
                    "{}\n\n"
                    "Example:\n"
                    "  kovacli auth retrieve-pwd -e admin@example.com",
                    kPasswordPolicyHelp));
    cmd->flags().stringVar(&flags->email, "email", "e", "", "Admin email address for password recovery");
    cmd->flags().markRequired("email");
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthRetrievePwd(app, *flags); };
    return cmd;
}

}  // namespace kova
