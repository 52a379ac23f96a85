// Code shared by the auth commands: the device a sign-in reports, renewing
// and storing tokens, verification-code questions and sending, the TOTP QR
// block and the second-factor dialogue of a password sign-in.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "client/app.h"
#include "cmdutil/prompt.h"
#include "util/error.h"

namespace kova {

// The fixed description of this CLI that every sign-in sends.
pb::Device::Info cliDeviceInfo();

// The token pair of a sign-in reply that needs no second factor;
// "login succeeded but no token received" when the Manager sent none.
util::Result<pb::Auth::Tokens> signInTokens(const pb::Auth::LoginResult& reply);

// Run before the Manager is asked for new tokens (which revokes the old
// pair): fails, as saveTokens would, when they could not be stored, so the
// old session stays usable.
util::Status checkTokensSavable(const App& app);

// A new pair for the stored one, which the Manager revokes as it answers;
// a refusal is "<failure>: <reason>".
util::Result<pb::Auth::Tokens> refreshTokens(App& app, const Tokens& stored, std::string_view failure);

// Stores a pair the Manager handed out; "failed to save tokens: <reason>".
util::Status saveTokens(const App& app, const pb::Auth::Tokens& tokens);

// Ends a sign-in: prints successLine, then stores the pair. The line comes
// first, so a failed save shows it followed by the error.
util::Status completeSignIn(App& app, std::string_view successLine, const pb::Auth::Tokens& tokens);

// Answers typed to the auth dialogues cancel them by this rule.
inline constexpr QuitRule kAuthQuitRule = QuitRule::asciiCaseless;

// One question for a verification code; an empty answer fails with
// "verification code cannot be empty".
util::Result<std::string> askCode(App& app, LineReader& reader, std::string_view prompt);

// Asks for a code until one is typed: an empty answer asks again, "quit"
// fails with the cancelled message.
util::Result<std::string> askCodeUntilGiven(App& app, LineReader& reader, std::string_view prompt,
                                            std::string_view cancelled);

pb::User::Username usernameOf(const std::string& username);
pb::Auth::Email emailCodeRequest(const std::string& email, bool checkOccupied);
pb::Auth::Phone phoneOf(const std::string& countryCode, const std::string& number, bool checkOccupied);

// After a code was sent for a sign-in: "Verification code has been sent to
// <destination>" and the code itself when the Manager returned it.
void printCodeDelivered(std::ostream& out, std::string_view destination, const pb::Auth::Code& reply);

// After a code was sent on request or for binding; channel is "email" or
// "phone" and names what to check when the Manager keeps the code to itself.
void printCodeSent(std::ostream& out, std::string_view channel, std::string_view destination,
                   const pb::Auth::Code& reply);

// The key URI authenticator apps read:
// otpauth://totp/<issuer>:<username>?secret=<secret>&issuer=<issuer>, with
// "KOVA" when the Manager names no issuer. Parts go in unescaped.
std::string totpProvisioningUri(std::string_view username, const pb::Auth::TotpQrCode& reply);

// The enrolment block: caption, rule, the URI drawn as a QR Code, an empty
// line and the rule again. "failed to generate QR code: <reason>" when the
// URI cannot be encoded.
util::Status printTotpQrCode(std::ostream& out, std::string_view username, const pb::Auth::TotpQrCode& reply);

// The second factor of a password sign-in: offers the account's factors,
// has a code sent where the factor needs one and asks for the code until the
// Manager accepts it or the administrator types quit. Calls carry the
// temporary token of the sign-in reply; returns the final token pair.
util::Result<pb::Auth::Tokens> handleMfaVerification(App& app, const pb::Auth::LoginResult& reply);

// The required -u/--username flag that names the account a command acts on.
void addUsernameFlag(cli::Command& cmd, std::string& target, const std::string& usage);

}  // namespace kova
