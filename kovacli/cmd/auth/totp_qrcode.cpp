// kovacli auth totp-qrcode: shows the enrolment QR Code and secret of an
// account's authenticator app without binding anything.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

// Holds the parsed flag value; it is kept in a shared_ptr so the value the parser writes is the
// one the run callback later reads.
struct AuthTotpQrcodeFlags {
    std::string username;
};

util::Status runAuthTotpQrcode(App& app, const AuthTotpQrcodeFlags& flags) {
    // The request carries only the username, built by usernameOf.
    auto qrCode = callAuthorized(app, &ManagerClient::AuthGenerateTotpQrCode, usernameOf(flags.username),
                                 "failed to generate TOTP QR code");
    if (!qrCode.ok()) return qrCode.error();
    printEscaped(app.out, "TOTP QR Code generated successfully for user: {}\n", flags.username);
    if (!qrCode->issuer().empty()) printEscaped(app.out, "Issuer: {}\n", qrCode->issuer());
    // The secret is checked only after the success and issuer lines are printed, so this error
    // follows them on the output and no QR block is drawn.
    if (qrCode->secret().empty()) return util::Error("secret not available for QR code generation");
    // printTotpQrCode builds the URI from the username and the reply. If encoding fails, its
    // status is returned unchanged and the secret line never appears.
    if (auto shown = printTotpQrCode(app.out, flags.username, *qrCode); !shown.ok()) return shown;
    printEscaped(app.out, "\nSecret: {}\n", qrCode->secret());
    // No Manager-supplied text goes into this line, so it is printed directly rather than through
    // printEscaped.
    fmt::print(app.out, "\u26a0\ufe0f  Warning: Secret is sensitive and short-lived. Do not share it.\n");
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthTotpQrcodeCmd(App& app) {
    auto flags = std::make_shared<AuthTotpQrcodeFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "totp-qrcode", "Generate TOTP QR code for authenticator app",
        "Generate TOTP QR code for enrolling a TOTP authenticator app.\n"
        "The QR code will be displayed directly in the terminal as ASCII art that can be scanned by "
        "authenticator apps.\n\n"
        "Examples:\n"
        "  kovacli auth totp-qrcode --username kovaadmin");
    addUsernameFlag(*cmd, flags->username, "Username to generate TOTP QR code");
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    // app is captured by reference, so it must outlive the command. flags stays alive through its
    // shared_ptr.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthTotpQrcode(app, *flags); };
    return cmd;
}

}  // namespace kova
