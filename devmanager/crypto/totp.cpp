/*
 * Computes and checks time-based one-time codes and builds the URI that enrols a secret in an
 * authenticator app. Secrets travel as base32 text and are decoded to raw bytes before codeAtStep
 * runs HOTP over a step counter. code and matchingStep derive that counter by dividing Unix
 * seconds by kStepSeconds. provisioningUri percent-encodes the issuer and account into an otpauth
 * URI.
 */
#include "crypto/totp.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "crypto/crypto.h"

namespace devmanager::totp {
namespace {

// Keeps only unreserved URI characters and writes every other byte as %XX in upper-case hex, so a
// space becomes %20 and each byte of a multi-byte UTF-8 character is encoded separately.
std::string percentEncode(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

}  // namespace

std::string newSecret() { return crypto::base32Encode(crypto::randomBytes(20)); }

std::string codeAtStep(std::string_view secretBytes, int64_t step, int digits) {
    // The step becomes an 8-byte big-endian counter: step 1 gives seven zero bytes and then 0x01.
    std::string counter(8, '\0');
    for (int i = 7; i >= 0; --i) {
        counter[static_cast<std::size_t>(i)] = static_cast<char>(step & 0xff);
        step >>= 8;
    }
    const std::string mac = crypto::hmacSha1(secretBytes, counter);
    // Dynamic truncation: the low 4 bits of the last of the 20 MAC bytes pick an offset 0-15, and
    // the 4 bytes from there (at most index 18) form a number whose top bit is masked off.
    const int offset = mac.back() & 0x0f;
    auto byte = [&](int i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(mac[static_cast<std::size_t>(i)]));
    };
    const uint32_t binary =
        ((byte(offset) & 0x7f) << 24) | (byte(offset + 1) << 16) | (byte(offset + 2) << 8) | byte(offset + 3);
    uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i) modulus *= 10;
    // The number is reduced modulo 10^digits and zero-padded, so 1234 with 6 digits gives
    // "001234".
    return fmt::format("{:0{}}", binary % modulus, digits);
}

std::string code(std::string_view secretBase32, int64_t unixSeconds) {
    std::string secret;
    // An undecodable or empty secret yields an empty string instead of a code.
    if (!crypto::base32Decode(secretBase32, secret) || secret.empty()) return "";
    return codeAtStep(secret, unixSeconds / kStepSeconds);
}

std::optional<int64_t> matchingStep(std::string_view secretBase32, std::string_view candidate,
                                    int64_t unixSeconds) {
    std::string secret;
    // A candidate of the wrong length is refused before any MAC is computed.
    if (candidate.size() != kDigits || !crypto::base32Decode(secretBase32, secret) || secret.empty()) {
        return std::nullopt;
    }
    const int64_t current = unixSeconds / kStepSeconds;
    // Tries the previous, current and next step in that order and returns the first match, so the
    // caller learns which step was used.
    for (int64_t step = current - 1; step <= current + 1; ++step) {
        const std::string expected = codeAtStep(secret, step);
        // The comparison takes the same time however many leading characters match.
        if (CRYPTO_memcmp(expected.data(), candidate.data(), kDigits) == 0) return step;
    }
    return std::nullopt;
}

std::string provisioningUri(std::string_view issuer, std::string_view account,
                            std::string_view secretBase32) {
    // The issuer appears both as the label prefix and as the issuer parameter; the secret is
    // inserted as given, unencoded.
    return fmt::format("otpauth://totp/{}:{}?secret={}&issuer={}&algorithm=SHA1&digits={}&period={}",
                       percentEncode(issuer), percentEncode(account), secretBase32, percentEncode(issuer),
                       kDigits, kStepSeconds);
}

}  // namespace devmanager::totp
