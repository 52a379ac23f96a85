// --expire-at of the user commands: an expire time as a moment people
// write, for the flag and for a bulk file's cell alike.
#pragma once

#include <cstdint>
#include <string>

#include "cli/command.h"
#include "util/error.h"

namespace kova {

// --expire-at, the expire time as a moment people write.
void addExpireAtFlag(cli::Command& cmd, std::string& expireAt);

// When --expire-at is given, puts its moment into expireTime as Unix
// seconds; refuses it together with --expire, when it names no moment, when
// the moment is not in the future (pastExpireError) and when it lies beyond
// kLatestExpireSeconds. Without it: nothing.
util::Status applyExpireAt(const cli::FlagSet& given, const std::string& expireAt, int64_t& expireTime);

// An expire time written as --expire-at takes it, as Unix seconds, with the
// same refusals (a file's cell as much as the flag).
util::Result<int64_t> expireAtSeconds(const std::string& expireAt);

}  // namespace kova
