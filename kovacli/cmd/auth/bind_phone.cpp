// kovacli auth bind-phone: binds a phone number to an account, proven by a
// code sent to it.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

// Country code and number are kept apart. Both are required, and code is optional as in
// bind-email.
struct AuthBindPhoneFlags {
    std::string username;
    std::string countryCode;
    std::string phoneNumber;
    std::string code;
};

// Has a code sent to the phone, refused when another account has the
// number already, and asks for it.
util::Result<std::string> requestPhoneBindingCode(App& app, const std::string& accessToken,
                                                  const AuthBindPhoneFlags& flags) {
    // Joins the parts with a space for display only. For example, 86 and 13888888888 give "86
    // 13888888888". The request itself gets the two parts through phoneOf.
    const std::string phoneText = fmt::format("{} {}", flags.countryCode, flags.phoneNumber);
    printEscaped(app.out, "Sending verification code to phone: {}\n", phoneText);
    // The send call passes true to phoneOf, while the bind request below passes false. Only the
    // send step is described as checking that the number is free.
    auto sent = callWithToken(app, accessToken, &ManagerClient::AuthSendCodeToPhone,
                              phoneOf(flags.countryCode, flags.phoneNumber, true),
                              "failed to send verification code");
    if (!sent.ok()) return sent.error();
    printCodeSent(app.out, "phone", phoneText, *sent);
    // Input is read only here, so a run with --code never touches app.in.
    LineReader reader(app.in);
    return askCode(app, reader, "\nPlease enter the verification code from your phone: ");
}

util::Status runAuthBindPhone(App& app, const AuthBindPhoneFlags& flags) {
    // Tokens are loaded first, so a missing sign-in fails before any code is sent.
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    // A given --code skips the send step and is used unchanged.
    auto code = flags.code.empty() ? requestPhoneBindingCode(app, tokens->accessToken, flags)
                                   : util::Result<std::string>(flags.code);
    if (!code.ok()) return code.error();

    fmt::print(app.out, "\nBinding phone number...\n");
    pb::Auth::BindPhone request;
    request.set_username(flags.username);
    *request.mutable_phone() = phoneOf(flags.countryCode, flags.phoneNumber, false);
    request.set_code(*code);
    auto bound = callWithToken(app, tokens->accessToken, &ManagerClient::AuthBindPhone, request,
                               "auth bind phone failed");
    if (!bound.ok()) return bound.error();
    // Prints country code and number separately through printEscaped, not the joined display text.
    printEscaped(app.out, "Successfully bind phone {} {} to user {}\n", flags.countryCode, flags.phoneNumber,
                 flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthBindPhoneCmd(App& app) {
    auto flags = std::make_shared<AuthBindPhoneFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "bind-phone", "Bind phone to user account",
        "Bind phone number to user account for authentication and MFA.\n"
        "This command will:\n"
        "  1. Send a verification code to the specified phone number\n"
        "  2. Prompt you to enter the verification code from your phone\n"
        "  3. Complete the phone binding\n\n"
        "Examples:\n"
        "  # Bind phone (will prompt for code after sending verification code)\n"
        "  kovacli auth bind-phone --username kovaadmin --country-code \"86\" --phone-number \"13888888888\"\n"
        "  \n"
        "  # Bind phone with code provided (skip code sending prompt)\n"
        "  kovacli auth bind-phone --username kovaadmin --country-code \"86\" --phone-number \"13888888888\" "
        "--code \"705218\"");
    // The username flag is registered first, with completion of admin usernames.
    addUsernameFlag(*cmd, flags->username, "Username to bind phone");
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    cmd->flags().stringVar(&flags->countryCode, "country-code", "", "", "Country code (e.g., 86)");
    cmd->flags().stringVar(&flags->phoneNumber, "phone-number", "", "",
                           "Phone number (without country code)");
    cmd->flags().stringVar(&flags->code, "code", "c", "",
                           "Verification code (optional, will prompt if not provided)");
    // Both parts must be given, so neither the send nor the bind request is built from a missing
    // part.
    cmd->flags().markRequired("country-code");
    cmd->flags().markRequired("phone-number");
    // The lambda holds the shared struct so the flag bindings stay valid after this factory
    // returns.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthBindPhone(app, *flags); };
    return cmd;
}

}  // namespace kova
