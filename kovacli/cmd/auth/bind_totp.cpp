// kovacli auth bind-totp: enrols an authenticator app: shows the enrolment
// QR Code, then binds with a code the app shows.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

// An empty code makes the command prompt for one after showing the QR Code.
struct AuthBindTotpFlags {
    std::string username;
    std::string code;
};

// Steps run in a fixed order: load tokens, generate the QR Code, check the secret, print, ask for
// the code, then bind. A failure at any step returns before the later ones.
util::Status runAuthBindTotp(App& app, const AuthBindTotpFlags& flags) {
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    printEscaped(app.out, "Generating TOTP QR code for user: {}\n", flags.username);
    // The QR request is built from the username alone.
    auto qrCode = callWithToken(app, tokens->accessToken, &ManagerClient::AuthGenerateTotpQrCode,
                                usernameOf(flags.username), "failed to generate TOTP QR code");
    if (!qrCode.ok()) return qrCode.error();
    // An empty secret stops the command before anything is printed or asked.
    if (qrCode->secret().empty()) return util::Error("secret not available for QR code generation");
    // A failure to render the QR Code is returned unchanged and ends the command before the
    // prompt.
    if (auto shown = printTotpQrCode(app.out, flags.username, *qrCode); !shown.ok()) return shown;
    // The issuer line appears only when the reply has one.
    if (!qrCode->issuer().empty()) printEscaped(app.out, "\nIssuer: {}\n", qrCode->issuer());

    // A code from the command line only skips the question; the QR Code is
    // shown either way.
    std::string code = flags.code;
    if (code.empty()) {
        // Input is read only when no code was given.
        LineReader reader(app.in);
        auto typed = askCode(
            app, reader,
            "\nPlease scan the QR code with your authenticator app, then enter the verification code: ");
        if (!typed.ok()) return typed.error();
        code = *typed;
    }

    fmt::print(app.out, "\nBinding TOTP authenticator...\n");
    // The bind request carries only the username and the code, not the secret.
    pb::Auth::BindTotp request;
    request.set_username(flags.username);
    request.set_code(code);
    auto bound = callWithToken(app, tokens->accessToken, &ManagerClient::AuthBindTotp, request,
                               "auth bind TOTP failed");
    if (!bound.ok()) return bound.error();
    printEscaped(app.out, "Successfully bind TOTP authenticator to user {}\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthBindTotpCmd(App& app) {
    auto flags = std::make_shared<AuthBindTotpFlags>();
    auto cmd =
        std::make_unique<cli::Command>("bind-totp", "Bind TOTP authenticator to user account",
                                       "Bind/enroll a TOTP authenticator app for a user.\n"
                                       "This command will:\n"
                                       "  1. Generate and display a QR code in the terminal\n"
                                       "  2. Prompt you to scan it with your authenticator app\n"
                                       "  3. Ask for a verification code from your authenticator app\n"
                                       "  4. Complete the TOTP binding\n\n"
                                       "Examples:\n"
                                       "  # Bind TOTP (will prompt for code after showing QR code)\n"
                                       "  kovacli auth bind-totp --username kovaadmin\n"
                                       "  \n"
                                       "  # Bind TOTP with code provided (skip QR code display)\n"
                                       "  kovacli auth bind-totp --username kovaadmin --code \"705218\"");
    // Unlike bind-email and bind-phone, no flag here is marked required.
    addUsernameFlag(*cmd, flags->username, "Username to bind TOTP");
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    cmd->flags().stringVar(&flags->code, "code", "c", "",
                           "TOTP code from authenticator app (optional, will prompt if not provided)");
    // The lambda holds the shared struct so the flag bindings stay valid after this factory
    // returns.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthBindTotp(app, *flags); };
    return cmd;
}

}  // namespace kova
