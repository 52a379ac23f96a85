// Rules and pieces shared by the user commands: the username rule, the
// account-type words, the expire-time flag and checks and the two user
// listings.
#pragma once

#include <grpcpp/grpcpp.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "client/call.h"
#include "cmdutil/account_types.h"
#include "cmdutil/paging.h"
#include "util/error.h"

namespace kova {

bool isRegularAccountType(std::string_view type);

// 2 to 16 characters (code points) of ASCII letters, digits and ! @ $ _ . -.
// subject names the value in the messages: "username", "username prefix".
util::Status validateUsername(std::string_view username, std::string_view subject);

// The latest expire time taken, in seconds since the epoch: 2057-07-07
// 11:18:32 UTC. A millisecond count of any present-day time lies far above
// it, so --expire cannot take one for seconds.
inline constexpr int64_t kLatestExpireSeconds = 2761730312;

// An expire time (seconds since the epoch) that lies before the present.
bool expiresInThePast(int64_t expireAt);

// "invalid expire time format. Please use UNIX second", the refusal of an
// expire time in the past.
util::Error pastExpireError();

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

// The request fields both user listings fill the same way (fetchListing sets
// the page).
pb::User::ListRequest newUserListRequest(const std::string& filter, const std::string& status);

// "\nFiltered <Noun>: %d | Total <Noun>: %d | Active <Noun>: %d | Online <Noun>: %d\n\n";
// a reply without base_info counts as zero.
void printUserListSummary(std::ostream& out, std::string_view noun, const pb::User::List& reply);

}  // namespace kova
