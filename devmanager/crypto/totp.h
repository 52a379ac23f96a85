// Time-based one-time passwords (RFC 6238): HMAC-SHA1, 30-second steps,
// six digits; a code of the step before or after the current one is
// accepted so that a clock a little off still works.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devmanager::totp {

inline constexpr int64_t kStepSeconds = 30;
inline constexpr int kDigits = 6;

// A new shared secret: 20 random bytes, base32.
std::string newSecret();

// The code of the step that contains unixSeconds; empty for a secret that
// is not base32.
std::string code(std::string_view secretBase32, int64_t unixSeconds);
// The code of one step (RFC 4226 HOTP with the step as counter), digits long.
std::string codeAtStep(std::string_view secretBytes, int64_t step, int digits = kDigits);

// The step whose code equals candidate within ±1 step of unixSeconds.
std::optional<int64_t> matchingStep(std::string_view secretBase32, std::string_view candidate,
                                    int64_t unixSeconds);

// The provisioning URI that authenticator apps read from the QR code.
std::string provisioningUri(std::string_view issuer, std::string_view account, std::string_view secretBase32);

}  // namespace devmanager::totp
