#include "util/when.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace util {
namespace {

using namespace std::chrono_literals;

// Central European time with its daylight-saving rule spelled out, so that
// no zone database is needed: UTC+1 in winter, UTC+2 from the last Sunday
// of March to the last Sunday of October.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

class WhenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        ::setenv("TZ", kBerlin, 1);
        ::tzset();
    }
    void TearDown() override {
        if (savedTz_) {
            ::setenv("TZ", savedTz_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> savedTz_;
};

// An instant written in UTC.
WhenTime utc(std::chrono::year_month_day date, std::chrono::milliseconds timeOfDay = 0ms) {
    return WhenTime(std::chrono::sys_days(date)) + timeOfDay;
}

const WhenTime kNow = utc(2026y / 12 / 1, 12h);
const WhenForms kSince{.durations = WhenDirection::back, .milliseconds = true};
const WhenForms kExpiry{.durations = WhenDirection::forward};

TEST_F(WhenTest, ReadsEachForm) {
    struct Row {
        std::string text;
        WhenForms forms;
        WhenTime want;
    };
    const Row rows[] = {
        // Durations count back or forward from now, units summed.
        {"90s", kSince, kNow - 90s},
        {"30m", kSince, kNow - 30min},
        {"2h", kSince, kNow - 2h},
        {"7d", kSince, kNow - 7 * 24h},
        {"2w", kSince, kNow - 14 * 24h},
        {"1d12h", kSince, kNow - 36h},
        {"1h30m15s", kSince, kNow - 1h - 30min - 15s},
        {"0s", kSince, kNow},
        {"007m", kSince, kNow - 7min},
        {"1d12h", kExpiry, kNow + 36h},
        {"90d", kExpiry, kNow + 90 * 24h},
        // A date is local midnight: UTC+1 in winter, UTC+2 in summer.
        {"2026-12-01", kSince, utc(2026y / 11 / 30, 23h)},
        {"2026-07-01", kExpiry, utc(2026y / 6 / 30, 22h)},
        {"2028-02-29", kSince, utc(2028y / 2 / 28, 23h)},
        // The day the clocks go forward: midnight is still winter time.
        {"2026-03-29", kSince, utc(2026y / 3 / 28, 23h)},
        {"2026-03-29 01:30", kSince, utc(2026y / 3 / 29, 30min)},
        {"2026-03-29 03:30", kSince, utc(2026y / 3 / 29, 1h + 30min)},
        // Local dates and times.
        {"2026-12-01 08:30", kSince, utc(2026y / 12 / 1, 7h + 30min)},
        {"2026-12-01T08:30:15", kSince, utc(2026y / 12 / 1, 7h + 30min + 15s)},
        {"2026-12-01t08:30", kExpiry, utc(2026y / 12 / 1, 7h + 30min)},
        {"2026-12-01 08:30:15.25", kSince, utc(2026y / 12 / 1, 7h + 30min + 15s + 250ms)},
        {"2026-08-01 23:59:59", kSince, utc(2026y / 8 / 1, 21h + 59min + 59s)},
        // RFC 3339: the offset given, whatever the local zone.
        {"2026-12-01T08:30:00Z", kSince, utc(2026y / 12 / 1, 8h + 30min)},
        {"2026-07-01T08:30:00z", kExpiry, utc(2026y / 7 / 1, 8h + 30min)},
        {"2026-12-01T08:30:00+02:00", kSince, utc(2026y / 12 / 1, 6h + 30min)},
        {"2026-12-01T08:30:00-05:30", kSince, utc(2026y / 12 / 1, 14h)},
        {"2026-12-01 00:30:00+02:00", kSince, utc(2026y / 11 / 30, 22h + 30min)},
        {"2026-12-01T08:30:00.5Z", kSince, utc(2026y / 12 / 1, 8h + 30min + 500ms)},
        {"2026-12-01T08:30:00.123456789Z", kSince, utc(2026y / 12 / 1, 8h + 30min + 123ms)},
        {"2026-12-01T08:30Z", kSince, utc(2026y / 12 / 1, 8h + 30min)},
        // Milliseconds since the epoch, where allowed.
        {"1761197787000", kSince, WhenTime(1761197787000ms)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto got = parseWhen(row.text, row.forms, kNow);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->time_since_epoch().count(), row.want.time_since_epoch().count());
    }
}

TEST_F(WhenTest, RefusesWhatIsNoForm) {
    struct Row {
        std::string text;
        WhenForms forms;
    };
    const Row rows[] = {
        {"", kSince},
        {"2", kSince},
        {"h", kSince},
        {"2x", kSince},
        {"2H", kSince},
        {"1d-2h", kSince},
        {"-2h", kSince},
        {"+2h", kSince},
        {"2h ", kSince},
        {" 2h", kSince},
        {"1.5h", kSince},
        {"2h\n", kSince},
        {"yesterday", kSince},
        {"2026-13-01", kSince},
        {"2026-00-10", kSince},
        {"2026-02-30", kSince},
        {"2027-02-29", kSince},
        {"2026-12-00", kSince},
        {"2026-12-1", kSince},
        {"26-12-01", kSince},
        {"2026/12/01", kSince},
        {"2026-12-01 ", kSince},
        {"2026-12-01 25:00", kSince},
        {"2026-12-01 24:00", kSince},
        {"2026-12-01 08:60", kSince},
        {"2026-12-01 08:30:60", kSince},
        {"2026-12-01 8:30", kSince},
        {"2026-12-01 08", kSince},
        {"25:00", kSince},
        {"08:30", kSince},
        {"2026-12-01Z", kSince},
        {"2026-12-01T08:30:00.Z", kSince},
        {"2026-12-01T08:30:00+24:00", kSince},
        {"2026-12-01T08:30:00+02", kSince},
        {"2026-12-01T08:30:00+0200", kSince},
        {"2026-12-01T08:30:00Z ", kSince},
        {"2026-12-01T08:30:00ZZ", kSince},
        // Counts and sums beyond what a millisecond count holds.
        {"99999999999999999999d", kSince},
        {"9223372036854776s", kSince},
        {"9223372036854775s1s", kSince},
        {"9223372036854775s", kExpiry},
        // Millisecond stamps: 13 digits, and only where allowed.
        {"176119778700", kSince},
        {"17611977870000", kSince},
        {"1761197787000", kExpiry},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_FALSE(parseWhen(row.text, row.forms, kNow).has_value());
    }
}

}  // namespace
}  // namespace util
