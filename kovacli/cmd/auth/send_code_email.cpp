// kovacli auth send-code-email: has the Manager send a code to an address.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"

namespace kova {
namespace {

// checkOccupied defaults to false, so by default the Manager is not asked to check whether the
// address is already in use.
struct AuthSendCodeEmailFlags {
    std::string email;
    bool checkOccupied = false;
};

util::Status runAuthSendCodeEmail(App& app, const AuthSendCodeEmailFlags& flags) {
    // The flag goes unchanged into the request's checkoccupied field. Apart from that field, the
    // request matches the one the sign-in and recovery commands send.
    auto sent =
        callBare(app, &ManagerClient::AuthSendCodeToEmail, emailCodeRequest(flags.email, flags.checkOccupied),
                 "failed to send verification code");
    if (!sent.ok()) return sent.error();
    // Shows the code when the reply carries one. Otherwise it tells the user to check their email.
    printCodeSent(app.out, "email", flags.email, *sent);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthSendCodeEmailCmd(App& app) {
    // Kept alive by the run closure, which reads the parsed flags.
    auto flags = std::make_shared<AuthSendCodeEmailFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "send-code-email", "Send verification code to email",
        "Send verification code to the specified email address.\n"
        "The system will generate a verification code and send it to the email.\n\n"
        "Usage scenarios:\n"
        "  - Binding a new email (use --check-occupied to ensure email is not already used)\n"
        "  - Password recovery (don't use --check-occupied)\n\n"
        "Examples:\n"
        "  # Send code for email binding (check if email is already used)\n"
        "  kovacli auth send-code-email -e user@example.com --check-occupied\n"
        "\n"
        "  # Send code for password recovery (don't check)\n"
        "  kovacli auth send-code-email -e admin@example.com");
    cmd->flags().stringVar(&flags->email, "email", "e", "", "Email address to receive verification code");
    cmd->flags().boolVar(&flags->checkOccupied, "check-occupied", "", false,
                         "Check if email is already used (for binding new email)");
    // Only the address is required; --check-occupied stays false unless given.
    cmd->flags().markRequired("email");
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthSendCodeEmail(app, *flags); };
    return cmd;
}

}  // namespace kova
