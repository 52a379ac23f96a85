/*
 * Implements the user commands' shared rules: the username check, the expire-time parsing and
 * checks, and the listing request and summary. applyExpireAt is the flag path, and expireAtSeconds
 * is the parser it shares with file cells, so both end in the same refusals.
 */
#include "cmd/user/shared/user_rules.h"

#include <fmt/chrono.h>
#include <fmt/ostream.h>
#include <re2/re2.h>

#include <ctime>

#include "client/errors.h"
#include "cmdutil/when_flag.h"
#include "text/utf8.h"

namespace kova {

bool isRegularAccountType(std::string_view type) { return type == kRegularUser || type == kShortTermUser; }

util::Status validateUsername(std::string_view username, std::string_view subject) {
    static const RE2 allowed(R"(^[a-zA-Z0-9!@$_.\-]+$)");
    if (username.empty()) return util::errorf("{} cannot be empty", subject);
    // The length is counted in code points and checked before the character rule, so a
    // 20-character name with bad characters gets the length message.
    const std::size_t chars = text::runeCount(username);
    if (chars < 2 || chars > 16)
        return util::errorf("{} must be 2-16 characters, got {} characters", subject, chars);
    if (!RE2::FullMatch(re2::StringPiece(username.data(), username.size()), allowed)) {
        return util::errorf(
            "{} contains invalid characters. Only letters, numbers, and special characters (!, @, $, _, ., -) are "
            "allowed",
            subject);
    }
    return {};
}

// This compares with the current whole second, so a time equal to now is not in the past.
bool expiresInThePast(int64_t expireAt) { return expireAt < static_cast<int64_t>(std::time(nullptr)); }

util::Error pastExpireError() { return util::Error("invalid expire time format. Please use UNIX second"); }

void addExpireAtFlag(cli::Command& cmd, std::string& expireAt) {
    cmd.flags().stringVar(
        &expireAt, "expire-at", "", "",
        "Expiration time, instead of --expire: a date (2026-12-01, local midnight), a local "
        "date and time (2026-12-01 08:30, 2026-12-01T08:30:15), an RFC 3339 time "
        "(2026-12-01T08:30:00Z, 2026-12-01T08:30:00+02:00) or a duration from now (90d, 12w, "
        "1d12h). Local means the local time zone (TZ)");
}

util::Status applyExpireAt(const cli::FlagSet& given, const std::string& expireAt, int64_t& expireTime) {
    // When --expire-at is absent, expireTime is left untouched, so the value from --expire or the
    // default stands.
    if (!given.changed("expire-at")) return {};
    if (given.changed("expire")) return combinedFlagsError("expire-at", "expire");
    auto seconds = expireAtSeconds(expireAt);
    if (!seconds.ok()) return seconds.error();
    expireTime = *seconds;
    return {};
}

util::Result<int64_t> expireAtSeconds(const std::string& expireAt) {
    constexpr util::WhenForms kExpireForms{.durations = util::WhenDirection::forward};
    // One instant is taken and used both for parsing durations and for the past check, so "90d"
    // and the check agree on the same now.
    const util::WhenTime now = util::whenNow();
    auto when = parseWhenFlag("expire-at", expireAt, kExpireForms, now);
    if (!when.ok()) return when.error();
    // Checked here too: "0s" would be now, and the epoch itself, 0, would
    // pass for no expire time.
    if (*when <= now) return pastExpireError();
    // Flooring drops any fraction of a second, so a moment 12.7 seconds past a minute gives 12.
    const int64_t seconds = std::chrono::floor<std::chrono::seconds>(*when).time_since_epoch().count();
    // A time equal to kLatestExpireSeconds passes, but one second later is refused, and the
    // message shows the limit as a UTC date.
    if (seconds > kLatestExpireSeconds) {
        return invalidFlagValue("expire-at", expireAt,
                                fmt::format("later than the latest expire time, {:%Y-%m-%d %H:%M:%S} UTC",
                                            fmt::gmtime(static_cast<std::time_t>(kLatestExpireSeconds))));
    }
    return seconds;
}

pb::User::ListRequest newUserListRequest(const std::string& filter, const std::string& status) {
    pb::User::ListRequest request;
    request.set_filter_name(filter);
    // The name filter is always set, even when empty, while a status is added only when one is
    // given.
    if (!status.empty()) request.add_user_status(status);
    return request;
}

void printUserListSummary(std::ostream& out, std::string_view noun, const pb::User::List& reply) {
    const auto& base = reply.base_info();
    fmt::print(out, "\nFiltered {0}: {1} | Total {0}: {2} | Active {0}: {3} | Online {0}: {4}\n\n", noun,
               reply.total(), base.total_user(), base.activated_user(), base.online_user());
}

}  // namespace kova
