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

// Sets a new password and signs the account out everywhere but in the
// session keepSessionId (empty: everywhere).
void replacePassword(Call& call, Account& account, std::string_view password, std::string_view keepSessionId);

// "+86 13800000001"
std::string formatPhone(std::string_view country, std::string_view number);
// The account's phone as formatPhone writes it, or empty.
std::string phoneText(const Account& account);
// Whether the account needs a second factor at sign-in: MFA is on and a
// factor is bound to answer it.
bool needsSecondFactor(const Account& account);
std::string userState(const Account& account, int64_t now);

}  // namespace devmanager
