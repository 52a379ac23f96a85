/*
 * Shared pieces of the auth commands: request builders, code prompts, messages for sent codes,
 * token saving and refreshing, the TOTP QR output and the interactive second-factor sign-in. The
 * MFA path starts in handleMfaVerification. It takes the temporary token from the first sign-in
 * reply and lets the user pick one of the account's factors. For e-mail or SMS it has a code sent,
 * then loops on code entry until the Manager returns tokens or the user quits. The app's token
 * store is checked before a sign-in and receives the tokens afterwards, and asSaveFailure gives
 * both steps the same error prefix.
 */
#include "cmd/auth/shared/auth_flow.h"

#include <fmt/ostream.h>

#include <vector>

#include "client/call.h"
#include "client/token_store.h"
#include "cmdutil/escaped_print.h"
#include "qr/terminal_qr.h"
#include "text/utf8.h"

namespace kova {
namespace {

// Error text when the user quits at the method choice or at the MFA code prompt.
constexpr std::string_view kLoginCancelled = "login cancelled by user";

// --- second factor ------------------------------------------------------

struct MfaChoice {
    // The method value sent to the Manager with the code; the label is what the menu shows, and
    // for e-mail and SMS it includes the address or number.
    pb::Auth::MfaMethod method;
    std::string label;
};

// One static instance, returned by reference and copied into each choice list. It is used both
// when the account lists TOTP and as the fallback.
const MfaChoice& totpChoice() {
    static const MfaChoice totp{pb::Auth::MFA_METHOD_TOTP, "Authenticator App (TOTP)"};
    return totp;
}

// The account's factors in a fixed order: TOTP, e-mail, SMS. An account
// that names none is offered TOTP.
std::vector<MfaChoice> mfaChoices(const pb::Auth::LoginResult& reply) {
    std::vector<MfaChoice> choices;
    // For example, TOTP on, an e-mail set and no phone gives two entries, TOTP first and then the
    // Email entry.
    if (reply.has_mfa_methods()) {
        const auto& methods = reply.mfa_methods();
        if (methods.totp()) choices.push_back(totpChoice());
        if (!methods.email().empty()) {
            choices.push_back({pb::Auth::MFA_METHOD_EMAIL, fmt::format("Email ({})", methods.email())});
        }
        if (!methods.phone().empty()) {
            choices.push_back({pb::Auth::MFA_METHOD_SMS, fmt::format("SMS ({})", methods.phone())});
        }
    }
    // Also reached when mfa_methods is present but every factor is off or empty.
    if (choices.empty()) choices.push_back(totpChoice());
    return choices;
}

util::Result<MfaChoice> chooseMfaMethod(App& app, LineReader& reader, const std::vector<MfaChoice>& choices) {
    // A single choice is used without asking, so an account with one factor goes straight to
    // sending or entering the code.
    if (choices.size() == 1) {
        printEscaped(app.out, "Your account is protected by MFA. Using {} for verification.\n",
                     choices.front().label);
        return choices.front();
    }
    fmt::print(app.out, "Your account is protected by MFA. Please select a verification method:\n");
    for (std::size_t i = 0; i < choices.size(); ++i) {
        printEscaped(app.out, "  {}. {}\n", i + 1, choices[i].label);
    }

    const std::size_t count = choices.size();
    // askChoice is given the range, the quit rule and the retry text, and it answers with a
    // 1-based position.
    auto position =
        askChoice(app.out, reader,
                  {.question = fmt::format("Enter your choice (1-{}) or 'quit' to cancel: ", count),
                   .count = count,
                   .quit = kAuthQuitRule,
                   .position = PositionRule::leadingDigits,
                   .cancelled = std::string(kLoginCancelled),
                   .retry = fmt::format("Invalid choice. Please enter a number between 1 and {}.\n", count)});
    if (!position.ok()) return position.error();
    // With TOTP, Email and SMS listed, typing 2 gives position 2 and choices[1], the Email entry.
    const MfaChoice& chosen = choices[*position - 1];
    printEscaped(app.out, "Selected: {}\n", chosen.label);
    return chosen;
}

// The words of a text split at runs of white space.
std::vector<std::string> fields(std::string_view text) {
    // Works on UTF-8 runes, so any character text::isSpace accepts separates words, and multi-byte
    // characters are copied whole.
    std::vector<std::string> words;
    std::string word;
    while (!text.empty()) {
        const auto [rune, size] = text::decodeRune(text);
        if (text::isSpace(rune)) {
            // A run of several spaces yields no empty words, because a word is pushed only when
            // non-empty.
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(text.substr(0, size));
        }
        text.remove_prefix(size);
    }
    // The last word has no trailing space to push it, so it is added here.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// "+86 138 8888 8888" is country code 86 and number 13888888888.
util::Result<pb::Auth::Phone> parsePhoneText(const std::string& phoneText) {
    const std::vector<std::string> words = fields(phoneText);
    // At least a country code and one number part are needed, so "+8613888888888" written as one
    // word is rejected.
    if (words.size() < 2) return util::errorf("invalid phone number format: {}", phoneText);
    std::string_view countryCode = words.front();
    // Only one leading "+" is removed, and only from the country code; the number parts are joined
    // with no separator.
    if (!countryCode.empty() && countryCode.front() == '+') countryCode.remove_prefix(1);
    std::string number;
    for (std::size_t i = 1; i < words.size(); ++i) number += words[i];
    return phoneOf(std::string(countryCode), number, false);
}

util::Status sendMfaEmailCode(App& app, const std::string& tempToken, const pb::Auth::LoginResult& reply) {
    // The address comes only from the Manager's reply and is used both for this check and as the
    // destination.
    if (!reply.has_mfa_methods() || reply.mfa_methods().email().empty()) {
        return util::Error("email address not available for MFA");
    }
    const std::string& email = reply.mfa_methods().email();
    printEscaped(app.out, "Sending verification code to email: {}\n", email);
    // The call is made with the temporary token from the first sign-in step.
    auto sent = callWithToken(app, tempToken, &ManagerClient::AuthSendCodeToEmail,
                              emailCodeRequest(email, false), "failed to send verification code to email");
    if (!sent.ok()) return sent.error();
    printCodeDelivered(app.out, email, *sent);
    return {};
}

util::Status sendMfaSmsCode(App& app, const std::string& tempToken, const pb::Auth::LoginResult& reply) {
    if (!reply.has_mfa_methods() || reply.mfa_methods().phone().empty()) {
        return util::Error("phone number not available for MFA");
    }
    const std::string& phoneText = reply.mfa_methods().phone();
    printEscaped(app.out, "Sending verification code to phone: {}\n", phoneText);
    // The Manager reports the phone as one text, but the send request needs separate fields. A
    // text that does not split into two words fails here, before anything is sent.
    auto phone = parsePhoneText(phoneText);
    if (!phone.ok()) return phone.error();
    auto sent = callWithToken(app, tempToken, &ManagerClient::AuthSendCodeToPhone, *phone,
                              "failed to send verification code to phone");
    if (!sent.ok()) return sent.error();
    printCodeDelivered(app.out, phoneText, *sent);
    return {};
}

// A rejected code is not the end: the administrator may try again (the
// code already sent stays valid) or quit.
util::Result<pb::Auth::Tokens> verifyMfaCode(App& app, LineReader& reader, const std::string& tempToken,
                                             pb::Auth::MfaMethod method) {
    for (;;) {
        // Empty lines are asked again inside askCodeUntilGiven, and 'quit' ends with
        // kLoginCancelled.
        auto code = askCodeUntilGiven(app, reader,
                                      "Enter verification code (or 'quit' to cancel): ", kLoginCancelled);
        if (!code.ok()) return code.error();
        pb::Auth::LoginWithMfa request;
        // The chosen method travels with the code, so the Manager checks the code against that
        // factor.
        request.set_method(method);
        request.set_code(*code);
        auto tokens = callWithToken(app, tempToken, &ManagerClient::AuthLoginWithMfa, request,
                                    "MFA verification failed");
        // Only a successful verification leaves the loop. A rejection is printed and the loop asks
        // again without sending a new code.
        if (tokens.ok()) return tokens;
        printEscaped(app.out, "{}\nPlease try again or type 'quit' to cancel\n", tokens.error());
    }
}

util::Status asSaveFailure(const util::Status& saved) {
    // Success passes through unchanged; only failures get the "failed to save tokens" prefix,
    // shared by the savability check and the save.
    if (saved.ok()) return saved;
    return util::errorf("failed to save tokens: {}", saved.error());
}

// --- QR block -----------------------------------------------------------

constexpr std::string_view kDefaultIssuer = "KOVA";

// 52 heavy horizontal lines.
std::string qrRule() {
    std::string rule;
    // Each U+2501 takes three bytes in UTF-8, so the rule is 52 characters wide but 156 bytes
    // long.
    for (int i = 0; i < 52; ++i) rule += "\u2501";
    return rule;
}

}  // namespace

// Every CLI sign-in reports these same fixed values, whatever machine it runs on.
pb::Device::Info cliDeviceInfo() {
    pb::Device::Info device;
    device.set_id("kovaManagerCli12345");
    device.set_name("kovaManagerCli");
    device.set_type("cli");
    device.set_os("linux");
    return device;
}

// A successful call whose reply lacks tokens is still reported to the caller as an error.
util::Result<pb::Auth::Tokens> signInTokens(const pb::Auth::LoginResult& reply) {
    if (!reply.has_token()) return util::Error("login succeeded but no token received");
    return reply.token();
}

// Lets the sign-in and refresh commands stop before contacting the Manager when the store could
// not save a result.
util::Status checkTokensSavable(const App& app) { return asSaveFailure(app.tokens.checkSavable()); }

// Returns the new pair without saving it. runAuthRefreshToken saves it, and logout uses it only to
// end the session.
util::Result<pb::Auth::Tokens> refreshTokens(App& app, const Tokens& stored, std::string_view failure) {
    // The pair travels in the request itself, on a bare context: the access
    // token may well have expired, which is why a refresh is wanted.
    pb::Auth::Tokens request;
    request.set_access_token(stored.accessToken);
    request.set_refresh_token(stored.refreshToken);
    // The Manager may retire the stored pair once it has answered: the new
    // one is waited for, however long that takes.
    return callBare(app, &ManagerClient::AuthRefreshToken, request, failure, Deadline::exempt);
}

util::Status saveTokens(const App& app, const pb::Auth::Tokens& tokens) {
    // Only the two token strings are stored.
    return asSaveFailure(app.tokens.save({tokens.access_token(), tokens.refresh_token()}));
}

util::Status completeSignIn(App& app, std::string_view successLine, const pb::Auth::Tokens& tokens) {
    // The line is printed as given, not escaped here; the sign-in commands build it with
    // formatEscaped. It comes before the save, so a save failure is reported after it.
    fmt::print(app.out, "{}", successLine);
    return saveTokens(app, tokens);
}

util::Result<std::string> askCode(App& app, LineReader& reader, std::string_view prompt) {
    auto code = ask(app.out, reader, prompt);
    // Unlike askCodeUntilGiven, an empty answer is an error rather than a new prompt, and there is
    // no quit word; read failures pass through.
    if (code.ok() && code->empty()) return util::Error("verification code cannot be empty");
    return code;
}

util::Result<std::string> askCodeUntilGiven(App& app, LineReader& reader, std::string_view prompt,
                                            std::string_view cancelled) {
    for (;;) {
        auto code = ask(app.out, reader, prompt);
        if (!code.ok()) return code;
        // Quit is checked before emptiness, so a quit word is never sent as a code.
        if (isQuit(*code, kAuthQuitRule)) return util::Error(std::string(cancelled));
        if (!code->empty()) return code;
        fmt::print(app.out, "Verification code cannot be empty. Please try again.\n");
    }
}

pb::User::Username usernameOf(const std::string& username) {
    pb::User::Username request;
    request.set_username(username);
    return request;
}

// In the shown commands, true is passed only when send-code-email is given --check-occupied.
pb::Auth::Email emailCodeRequest(const std::string& email, bool checkOccupied) {
    pb::Auth::Email request;
    request.set_email(email);
    request.set_checkoccupied(checkOccupied);
    return request;
}

// The country code is stored as given. parsePhoneText strips a "+" before calling, while the
// flag-based commands pass it unchanged.
pb::Auth::Phone phoneOf(const std::string& countryCode, const std::string& number, bool checkOccupied) {
    pb::Auth::Phone phone;
    phone.set_country_code(countryCode);
    phone.set_number(number);
    phone.set_checkoccupied(checkOccupied);
    return phone;
}

void printCodeDelivered(std::ostream& out, std::string_view destination, const pb::Auth::Code& reply) {
    printEscaped(out, "Verification code has been sent to {}\n", destination);
    // The Manager's reply may include the code, and it is shown only when non-empty.
    if (!reply.code().empty()) printEscaped(out, "Verification code: {}\n", reply.code());
}

void printCodeSent(std::ostream& out, std::string_view channel, std::string_view destination,
                   const pb::Auth::Code& reply) {
    printEscaped(out, "Successfully sent verification code to {}: {}\n", channel, destination);
    if (!reply.code().empty()) {
        printEscaped(out, "Verification code: {}\n", reply.code());
    } else {
        // With channel "email" this prints "Please check your email for the verification code."
        fmt::print(out, "Please check your {} for the verification code.\n", channel);
    }
}

std::string totpProvisioningUri(std::string_view username, const pb::Auth::TotpQrCode& reply) {
    // An empty issuer in the reply falls back to kDefaultIssuer, which is then used both in the
    // label and in the issuer parameter.
    const std::string_view issuer =
        reply.issuer().empty() ? kDefaultIssuer : std::string_view(reply.issuer());
    return fmt::format("otpauth://totp/{}:{}?secret={}&issuer={}", issuer, username, reply.secret(), issuer);
}

util::Status printTotpQrCode(std::ostream& out, std::string_view username,
                             const pb::Auth::TotpQrCode& reply) {
    // When encoding fails, nothing is printed and the error is returned with a prefix.
    auto symbol = qr::encode(totpProvisioningUri(username, reply));
    if (!symbol.ok()) return util::errorf("failed to generate QR code: {}", symbol.error());
    const std::string rule = qrRule();
    // The drawn symbol sits between two copies of the same rule.
    fmt::print(out, "\nQR Code (scan with your authenticator app):\n{}\n{}\n{}\n", rule, qr::draw(*symbol),
               rule);
    return {};
}

util::Result<pb::Auth::Tokens> handleMfaVerification(App& app, const pb::Auth::LoginResult& reply) {
    // One reader serves the method choice and every code prompt that follows.
    LineReader reader(app.in);
    // The first reply's access token is a temporary one that only opens the MFA step. Without it,
    // no code can be sent or checked.
    if (!reply.has_token() || reply.token().access_token().empty()) {
        return util::Error("temporary token not available for MFA verification");
    }
    const std::string& tempToken = reply.token().access_token();

    auto chosen = chooseMfaMethod(app, reader, mfaChoices(reply));
    if (!chosen.ok()) return chosen.error();
    // A default status is success, so TOTP, which needs no code sent, goes straight to
    // verification.
    util::Status delivered;
    if (chosen->method == pb::Auth::MFA_METHOD_EMAIL) delivered = sendMfaEmailCode(app, tempToken, reply);
    if (chosen->method == pb::Auth::MFA_METHOD_SMS) delivered = sendMfaSmsCode(app, tempToken, reply);
    if (!delivered.ok()) return delivered.error();
    // The same temporary token and chosen method are used for every attempt.
    return verifyMfaCode(app, reader, tempToken, chosen->method);
}

// Registers --username/-u with an empty default into target and marks it required.
void addUsernameFlag(cli::Command& cmd, std::string& target, const std::string& usage) {
    cmd.flags().stringVar(&target, "username", "u", "", usage);
    cmd.flags().markRequired("username");
}

}  // namespace kova
