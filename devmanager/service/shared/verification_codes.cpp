/*
 * Keeps single-use numeric codes per destination key in the call's code book. issueCode stores a
 * fresh code with its expiry and logs it. useCode checks a submitted code, counts wrong tries, and
 * drops the code on success, expiry or too many misses.
 */
#include "service/shared/verification_codes.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "crypto/crypto.h"
#include "service/served_call.h"
#include "service/shared/accounts.h"
#include "service/shared/error_status.h"

namespace devmanager {
namespace {

constexpr int kCodeDigits = 6;
// Wrong tries after which a pending code is dropped.
constexpr int kMaxCodeFailures = 5;

}  // namespace

std::string issueCode(Call& call, const std::string& destination, std::string_view purpose) {
    PendingCode pending;
    pending.code = crypto::randomDigits(kCodeDigits);
    pending.expiresAt = call.now + call.settings.codeLifetimeMs;
    // Assignment replaces any earlier code for the destination and resets its failure count to
    // zero.
    call.codes[destination] = pending;
    // The address is the destination without its kind ("email:", "phone:").
    const std::string_view address = std::string_view(destination).substr(destination.find(':') + 1);
    call.log(fmt::format("verification code {} for {} ({})", pending.code, address, purpose));
    return pending.code;
}

grpc::Status useCode(Call& call, const std::string& destination, std::string_view code) {
    auto it = call.codes.find(destination);
    if (it == call.codes.end())
        return invalid("no verification code is pending for this address; request one first");
    PendingCode& pending = it->second;
    if (pending.expiresAt <= call.now) {
        call.codes.erase(it);
        return invalid("verification code expired; request a new one");
    }
    const bool match = code.size() == pending.code.size() &&
                       CRYPTO_memcmp(code.data(), pending.code.data(), code.size()) == 0;
    if (!match) {
        // Wrong tries one to four return a plain refusal; the fifth wrong code also removes the
        // entry.
        if (++pending.failures >= kMaxCodeFailures) {
            call.codes.erase(it);
            return invalid("invalid verification code; too many attempts, request a new one");
        }
        return invalid("invalid verification code");
    }
    call.codes.erase(it);
    return grpc::Status::OK;
}

std::string emailDestination(std::string_view email) { return "email:" + std::string(email); }

std::string phoneDestination(std::string_view country, std::string_view number) {
    return "phone:" + formatPhone(country, number);
}

}  // namespace devmanager
