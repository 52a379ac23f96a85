/*
 * Shared account helpers for method handlers: lookups that fail with a ready status, the manage
 * rule layered on the plain lookup, password replacement with token revocation, and the derived
 * phone text, second-factor need and user state. PasswordCheck caches one hash verification and
 * repeats it only when the stored hash changed.
 */
#include "service/shared/accounts.h"

#include <fmt/format.h>

#include "crypto/crypto.h"
#include "service/served_call.h"
#include "service/shared/error_status.h"
#include "service/shared/words.h"

namespace devmanager {

// An empty name fails as invalid before the state is asked; each failure carries a null item,
// which is what Lookup::ok tests.
Lookup<Account> requireAccount(Call& call, std::string_view username) {
    if (username.empty()) return {nullptr, invalid("username is required")};
    Account* account = call.state.account(username);
    if (!account) return {nullptr, notFoundf("user '{}' does not exist", username)};
    return {account, grpc::Status::OK};
}

Lookup<Account> requireManagedAccount(Call& call, std::string_view username) {
    auto found = requireAccount(call, username);
    if (!found.ok()) return found;
    // Example: serviceAdmin bob may manage a shortTermUser or bob himself, but not another
    // administrator; a caller of a regular type matches neither branch and is always refused.
    const bool allowed =
        call.caller.accountType == words::kNetworkAdmin ||
        (call.caller.accountType == words::kServiceAdmin &&
         (words::isRegularType(found->accountType) || found->username == call.caller.username));
    if (!allowed) {
        return {nullptr, denied(fmt::format("{} '{}' may not manage the account '{}'",
                                            call.caller.accountType, call.caller.username, username))};
    }
    return found;
}

std::string formatPhone(std::string_view country, std::string_view number) {
    return fmt::format("+{} {}", country, number);
}

void replacePassword(Call& call, Account& account, std::string passwordHash, std::string_view keepSessionId) {
    account.passwordHash = std::move(passwordHash);
    account.updatedAt = call.now;
    // An empty keepSessionId makes the second test true for every token, so the current session is
    // revoked too.
    call.tokens().revokeIf([&](const TokenRecord& r) {
        return r.username == account.username && (keepSessionId.empty() || r.sessionId != keepSessionId);
    });
}

void PasswordCheck::prepare(std::string stored) {
    checked_ = std::move(stored);
    matched_ = crypto::verifyPassword(password_, checked_);
}

bool PasswordCheck::matches(std::string_view stored) const {
    // Before prepare(), checked_ is empty, so an empty stored hash yields false without hashing.
    return stored == checked_ ? matched_ : crypto::verifyPassword(password_, stored);
}

std::string phoneText(const Account& account) {
    if (account.phoneNumber.empty()) return "";
    return formatPhone(account.phoneCountry, account.phoneNumber);
}

bool needsSecondFactor(const Account& account) {
    const bool required = account.mfaEnabled || account.enforcedMfa;
    const bool factor = !account.totpSecret.empty() || !account.email.empty() || !account.phoneNumber.empty();
    return required && factor;
}

std::string userState(const Account& account, int64_t now) {
    // A zero expireAt never expires; otherwise it is scaled by 1000 to the unit of now, so
    // expireAt 1700 counts as expired from now 1700000 on.
    if (account.expireAt != 0 && account.expireAt * 1000 <= now) return std::string(words::kExpired);
    return std::string(account.lastLoginAt != 0 ? words::kActive : words::kInactive);
}

}  // namespace devmanager
