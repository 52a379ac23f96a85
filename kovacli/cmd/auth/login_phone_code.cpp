// kovacli auth login-phone-code: sign-in with a one-time code sent by SMS.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"
#include "cmdutil/escaped_print.h"

namespace kova {
namespace {

// Filled from the flags. Country code and number stay separate fields all the way to the Manager,
// and an empty code makes the command request one and prompt for it.
struct AuthLoginPhoneCodeFlags {
    std::string countryCode;
    std::string phoneNumber;
    std::string code;
};

// Has a code sent to the phone and asks for it. Country code and number go
// out as given: a leading "+" is the Manager's to interpret.
util::Result<std::string> requestPhoneCode(App& app, const AuthLoginPhoneCodeFlags& flags) {
    printEscaped(app.out, "Sending verification code to phone: {} {}\n", flags.countryCode,
                 flags.phoneNumber);
    // The same phoneOf message is built again for the sign-in request, so the code is asked for
    // exactly the number that later signs in. checkOccupied is false.
    auto sent =
        callBare(app, &ManagerClient::AuthSendCodeToPhone,
                 phoneOf(flags.countryCode, flags.phoneNumber, false), "failed to send verification code");
    if (!sent.ok()) return sent.error();
    // The destination shown is the country code and number joined by one space, for example "86
    // 13888888888".
    printCodeDelivered(app.out, fmt::format("{} {}", flags.countryCode, flags.phoneNumber), *sent);
    LineReader reader(app.in);
    // An empty answer is an error, not a new prompt.
    return askCode(app, reader, "Enter verification code: ");
}

// Savability is checked before any call, so no SMS is sent and no sign-in is spent when the tokens
// could not be kept.
util::Status runAuthLoginPhoneCode(App& app, const AuthLoginPhoneCodeFlags& flags) {
    if (auto savable = checkTokensSavable(app); !savable.ok()) return savable;
    // A code from the command line is taken exactly as typed.
    auto code = flags.code.empty() ? requestPhoneCode(app, flags) : util::Result<std::string>(flags.code);
    // Reached on a failed send, a read failure or an empty typed code.
    if (!code.ok()) return code.error();

    // The request holds the fixed CLI device identity, the phone as a country code and number
    // pair, and the code.
    pb::Auth::LoginWithPhone request;
    *request.mutable_device_info() = cliDeviceInfo();
    *request.mutable_phone() = phoneOf(flags.countryCode, flags.phoneNumber, false);
    request.set_phone_code(*code);
    // The login call fails with the "login failed" text when the Manager rejects the code or the
    // number.
    auto reply = callBare(app, &ManagerClient::AuthLoginWithPhoneCode, request, "login failed");
    if (!reply.ok()) return reply.error();
    // A successful reply that lacks tokens is still turned into an error here.
    auto tokens = signInTokens(*reply);
    if (!tokens.ok()) return tokens.error();
    // The success line is printed before the tokens are saved; a failed save is returned as the
    // error.
    return completeSignIn(
        app,
        formatEscaped("Successfully logged in with phone: {} {}\n", flags.countryCode, flags.phoneNumber),
        *tokens);
}

}  // namespace

std::unique_ptr<cli::Command> newAuthLoginPhoneCodeCmd(App& app) {
    // Kept alive by the run closure, which reads the parsed values from it.
    auto flags = std::make_shared<AuthLoginPhoneCodeFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "login-phone-code", "Login using phone and verification code",
        "Login to the system using phone number and verification code.\n"
        "The system will automatically send a verification code to your phone, then prompt you to enter it.\n\n"
        "Examples:\n"
        "  # Login with phone (will auto-send code and prompt for input)\n"
        "  kovacli auth login-phone-code --country-code \"86\" --phone-number \"13888888888\"\n"
        "  \n"
        "  # Login with phone and code (skip auto-send if code is already available)\n"
        "  kovacli auth login-phone-code --country-code \"86\" --phone-number \"13888888888\" --code \"705218\"");
    cmd->flags().stringVar(&flags->countryCode, "country-code", "", "", "Country code (e.g., 86) (required)");
    cmd->flags().stringVar(&flags->phoneNumber, "phone-number", "", "",
                           "Phone number (without country code) (required)");
    cmd->flags().stringVar(&flags->code, "code", "c", "",
                           "Verification code (optional, will prompt if not provided)");
    // Both parts of the number are required, and the code is optional.
    cmd->flags().markRequired("country-code");
    cmd->flags().markRequired("phone-number");
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthLoginPhoneCode(app, *flags); };
    return cmd;
}

}  // namespace kova
