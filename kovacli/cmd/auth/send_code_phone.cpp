// kovacli auth send-code-phone: has the Manager send a code by SMS.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"

namespace kova {
namespace {

// Both parts are sent separately, as given, with no "+" handling on this side.
struct AuthSendCodePhoneFlags {
    std::string countryCode;
    std::string phoneNumber;
};

util::Status runAuthSendCodePhone(App& app, const AuthSendCodePhoneFlags& flags) {
    // checkOccupied is always false here, since this command has no flag for it.
    auto sent =
        callBare(app, &ManagerClient::AuthSendCodeToPhone,
                 phoneOf(flags.countryCode, flags.phoneNumber, false), "failed to send verification code");
    if (!sent.ok()) return sent.error();
    // The destination reads as the two parts joined by a space, for example "86 13888888888".
    printCodeSent(app.out, "phone", fmt::format("{} {}", flags.countryCode, flags.phoneNumber), *sent);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthSendCodePhoneCmd(App& app) {
    // Kept alive by the run closure, which reads the parsed flags.
    auto flags = std::make_shared<AuthSendCodePhoneFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "send-code-phone", "Send verification code to phone",
        "Send verification code (SMS) to the specified phone number.\n"
        "The phone number should include country code and number.\n\n"
        "Examples:\n"
        "  # Send code to phone\n"
        "  kovacli auth send-code-phone --country-code \"86\" --phone-number \"13888888888\"");
    cmd->flags().stringVar(&flags->countryCode, "country-code", "", "", "Country code (e.g., 86)");
    cmd->flags().stringVar(&flags->phoneNumber, "phone-number", "", "",
                           "Phone number (without country code)");
    // The country code and the number are both required.
    cmd->flags().markRequired("country-code");
    cmd->flags().markRequired("phone-number");
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthSendCodePhone(app, *flags); };
    return cmd;
}

}  // namespace kova
