// The rules of a regular user's values, one home for every command that
// sends them (user create, import, update and create-batch, the state file):
// the username, the account type, the device limit and the expire time.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/error.h"

namespace kova {

// Regular and short-term users; administrators are not.
bool isRegularAccountType(std::string_view type);

// "invalid user type. Must be one of: regularUser, shortTermUser" for a type
// user create does not take.
util::Status checkUserType(std::string_view type);

// 2 to 16 characters (code points) of ASCII letters, digits and ! @ $ _ . -.
// subject names the value in the messages: "username", "username prefix".
util::Status validateUsername(std::string_view username, std::string_view subject);

// "device limit must be between 1 and 99" for any other limit: how many
// devices a user may bind.
util::Status checkDeviceLimit(int64_t limit);

// The latest expire time taken, in seconds since the epoch: 2057-07-07
// 11:18:32 UTC. A millisecond count of any present-day time lies far above
// it, so --expire cannot take one for seconds.
inline constexpr int64_t kLatestExpireSeconds = 2761730312;

// An expire time (seconds since the epoch) that lies before the present.
bool expiresInThePast(int64_t expireAt);

// "invalid expire time format. Please use UNIX second", the refusal of an
// expire time in the past.
util::Error pastExpireError();

}  // namespace kova
