// Accounts as the method handlers of every area look them up, check and
// change them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "service/shared/lookup.h"
#include "state/state.h"

namespace devmanager {

class Call;

// The bounds of a user's device limit, which the configuration reports.
inline constexpr int32_t kMinDeviceLimit = 1;
inline constexpr int32_t kMaxDeviceLimit = 99;

Lookup<Account> requireAccount(Call& call, std::string_view username);
// The account, if the caller may manage it: a network administrator manages
// every account, a service administrator regular users and itself.
Lookup<Account> requireManagedAccount(Call& call, std::string_view username);

// Sets a new password, given as its hash, and signs the account out
// everywhere but in the session keepSessionId (empty: everywhere).
void replacePassword(Call& call, Account& account, std::string passwordHash, std::string_view keepSessionId);

// A password checked against an account's hash outside the lock, where the
// slow hashing runs beside other calls; under the lock, a hash that changed
// meanwhile is checked again.
class PasswordCheck {
public:
    explicit PasswordCheck(std::string password) : password_(std::move(password)) {}
    // Checks the password against stored, the hash as read under the lock.
    void prepare(std::string stored);
    // Whether the password matches stored, the account's hash now.
    bool matches(std::string_view stored) const;

private:
    std::string password_;
    std::string checked_;  // the hash prepare() checked; empty matches nothing
    bool matched_ = false;
};

// "+86 13800000001"
std::string formatPhone(std::string_view country, std::string_view number);
// The account's phone as formatPhone writes it, or empty.
std::string phoneText(const Account& account);
// Whether the account needs a second factor at sign-in: MFA is on and a
// factor is bound to answer it.
bool needsSecondFactor(const Account& account);
std::string userState(const Account& account, int64_t now);

}  // namespace devmanager
