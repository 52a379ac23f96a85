/*
 * Turns --expire-at into Unix seconds. addExpireAtFlag binds the flag. After parsing,
 * applyExpireAt acts only if the flag was set and refuses it alongside --expire. expireAtSeconds
 * does the parsing and range checks, which bulk-file cells share.
 */
#include "cmd/user/shared/expire_at.h"

#include <fmt/chrono.h>

#include <ctime>

#include "cmdutil/rules/user_rules.h"
#include "cmdutil/when_flag.h"

namespace kova {

void addExpireAtFlag(cli::Command& cmd, std::string& expireAt) {
    cmd.flags().stringVar(
        &expireAt, "expire-at", "", "",
        "Expiration time, instead of --expire: a date (2026-12-01, local midnight), a local "
        "date and time (2026-12-01 08:30, 2026-12-01T08:30:15), an RFC 3339 time "
        "(2026-12-01T08:30:00Z, 2026-12-01T08:30:00+02:00) or a duration from now (90d, 12w, "
        "1d12h). Local means the local time zone (TZ)");
}

util::Status applyExpireAt(const cli::FlagSet& given, const std::string& expireAt, int64_t& expireTime) {
    // When the flag is absent, expireTime is left untouched, so a value set from --expire stays.
    if (!given.changed("expire-at")) return {};
    if (given.changed("expire")) return combinedFlagsError("expire-at", "expire");
    auto seconds = expireAtSeconds(expireAt);
    if (!seconds.ok()) return seconds.error();
    expireTime = *seconds;
    return {};
}

util::Result<int64_t> expireAtSeconds(const std::string& expireAt) {
    // Duration forms count forward from now only.
    constexpr util::WhenForms kExpireForms{.durations = util::WhenDirection::forward};
    const util::WhenTime now = util::whenNow();
    auto when = parseWhenFlag("expire-at", expireAt, kExpireForms, now);
    if (!when.ok()) return when.error();
    // Checked here too: "0s" would be now, and the epoch itself, 0, would
    // pass for no expire time.
    if (*when <= now) return pastExpireError();
    // Floors to whole seconds, so a moment 0.7 s into a second yields that second.
    const int64_t seconds = std::chrono::floor<std::chrono::seconds>(*when).time_since_epoch().count();
    // The upper bound is reported in UTC, whatever the local zone.
    if (seconds > kLatestExpireSeconds) {
        return invalidFlagValue("expire-at", expireAt,
                                fmt::format("later than the latest expire time, {:%Y-%m-%d %H:%M:%S} UTC",
                                            fmt::gmtime(static_cast<std::time_t>(kLatestExpireSeconds))));
    }
    return seconds;
}

}  // namespace kova
