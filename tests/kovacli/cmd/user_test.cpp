// Rules of the user and user-group commands: names, weekdays, clock times
// and the checks of the access-control rule's flags.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/user/shared/user_rules.h"
#include "cmd/user_group/shared/access_control_flags.h"

namespace kova {
namespace {

// An ok status becomes "" so passing and failing cases share one string comparison.
std::string messageOf(const util::Status& status) { return status.ok() ? "" : status.error().message(); }

// Concatenates piece the given number of times, and gives "" for zero or fewer; it builds names
// whose byte length is far above their character count.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Every name is checked under both subjects, "username" and "username prefix", and the expected
// text is the subject, a space, then want, so one table covers both callers of validateUsername.
TEST(UsernameRuleTest, CountsCodePointsAndAllowsOnlyTheListedSigns) {
    // Plain letters and digits plus the six listed signs pass; a space, '#', a newline, the
    // two-letter non-ASCII name and a byte that is not UTF-8 followed by "ab" are refused once the
    // length is in range.
    const std::string invalid =
        "contains invalid characters. Only letters, numbers, and special characters (!, @, $, _, ., -) are allowed";
    struct Case {
        std::string name;
        std::string want;  // after the subject; "" passes
    };
    // The length rule is checked before the character rule: "" reports empty, a lone invalid byte
    // reports a length of 1 rather than bad characters, and seventeen three-byte letters (51
    // bytes) report 17.
    const Case cases[] = {
        {"", "cannot be empty"},
        {"a", "must be 2-16 characters, got 1 characters"},
        {"ab", ""},
        {"abcdefghijklmnop", ""},
        {"abcdefghijklmnopq", "must be 2-16 characters, got 17 characters"},
        {"a!@$_.-Z9", ""},
        // Two Han letters are two characters (six bytes), then refused.
        {"\xe5\xbc\xa0\xe4\xb8\x89", invalid},
        // Seventeen Han letters: the count is in characters, not bytes.
        {repeat("\xe5\xbc\xa0", 17), "must be 2-16 characters, got 17 characters"},
        // A byte that is not UTF-8 counts as one character.
        {"\xff", "must be 2-16 characters, got 1 characters"},
        {"\xff"
         "ab",
         invalid},
        {"ab cd", invalid},
        {"ab#", invalid},
        {"ab\n", invalid},
    };
    for (const Case& c : cases) {
        // Naming the input keeps a failure under either subject traceable to its case.
        SCOPED_TRACE(c.name);
        for (std::string subject : {"username", "username prefix"}) {
            EXPECT_EQ(messageOf(validateUsername(c.name, subject)),
                      c.want.empty() ? "" : subject + " " + c.want);
        }
    }
}

// convertWeekdaysToBoolArray is looser than the flag check: case and surrounding spaces are
// ignored, empty pieces and unknown words are dropped without error, and repeats set a flag once.
// The empty string gives seven false flags, and index 0 is Monday, 6 Sunday.
TEST(WeekdaysTest, ConvertsCommaListsToSevenFlagsMondayFirst) {
    using Days = std::array<bool, 7>;
    struct Case {
        std::string text;
        Days want;
    };
    const Case cases[] = {
        {"", Days{}},
        {"monday,friday", {true, false, false, false, true, false, false}},
        {" Friday ", {false, false, false, false, true, false, false}},
        {"SUNDAY,,monday,", {true, false, false, false, false, false, true}},
        {"thursday,thursday", {false, false, false, true, false, false, false}},
        {"funday,thurday,tuesday", {false, true, false, false, false, false, false}},
        {"monday,tuesday,wednesday,thursday,friday,saturday,sunday",
         {true, true, true, true, true, true, true}},
    };
    // Quoting the text makes leading and trailing spaces visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(convertWeekdaysToBoolArray(c.text), c.want) << '"' << c.text << '"';
}

// parseClockTime gives nanoseconds since midnight, or nullopt. The hour takes one or two digits,
// minutes and seconds exactly two, and an optional fraction after '.' or ',' needs at least one
// digit.
TEST(ClockTimeTest, ReadsTwentyFourHourTimesWithOptionalFraction) {
    // Nanoseconds in one second, the unit of every expected value.
    constexpr int64_t second = 1'000'000'000;
    struct Case {
        std::string text;
        std::optional<int64_t> want;
    };
    // For example, "09:00:00.5" is 32400 seconds plus a half, so 32400500000000 ns. A fraction
    // past nine digits is cut, not rounded, so ".1234567891" adds 123456789 ns. Hour 24, minute or
    // second 60, a one-digit minute, a three-digit hour, a bare separator, a leading space, a
    // trailing suffix and "" are refused.
    const Case cases[] = {
        {"00:00:00", 0},
        {"23:59:59", (23 * 3600 + 59 * 60 + 59) * second},
        {"8:00:00", 8 * 3600 * second},
        {"08:00:00", 8 * 3600 * second},
        {"09:00:00.5", 9 * 3600 * second + second / 2},
        {"09:00:00,000000001", 9 * 3600 * second + 1},
        {"09:00:00.1234567891", 9 * 3600 * second + 123456789},
        {"08:00", std::nullopt},
        {"24:00:00", std::nullopt},
        {"12:60:00", std::nullopt},
        {"12:00:60", std::nullopt},
        {"12:0:00", std::nullopt},
        {"123:00:00", std::nullopt},
        {"12:00:00.", std::nullopt},
        {" 12:00:00", std::nullopt},
        {"12:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseClockTime(c.text), c.want) << '"' << c.text << '"';
}

// The 2 to 16 limit counts characters the way the username rule does, so six three-byte characters
// (eighteen bytes) pass, and the empty name gets the same message as a one-character name.
TEST(UserGroupNameTest, CountsCodePoints) {
    const std::string refused =
        "invalid user group name. Please check again and group name should be between 2 and 16 characters";
    EXPECT_EQ(messageOf(checkUserGroupName("")), refused);
    EXPECT_EQ(messageOf(checkUserGroupName("a")), refused);
    EXPECT_EQ(messageOf(checkUserGroupName("ab")), "");
    EXPECT_EQ(messageOf(checkUserGroupName(repeat("\xe5\xbc\xa0", 6))), "");  // eighteen bytes
    EXPECT_EQ(messageOf(checkUserGroupName(std::string(16, 'g'))), "");
    EXPECT_EQ(messageOf(checkUserGroupName(std::string(17, 'g'))), refused);
}

// The flags as create sets them when only --group-name is given.
UserGroupFlags createDefaults() {
    // These values pass the checks unchanged; traffic 10240 is well under the 8796093022207 MB
    // ceiling.
    UserGroupFlags flags;
    flags.userGroupName = "staff";
    flags.accessControlName = "default";
    flags.enabled = "false";
    flags.limitType = "unlimited";
    flags.period = 1;
    flags.periodUnit = "month";
    flags.trafficLimitMB = 10240;
    return flags;
}

// The checks stop at the first failing flag, so each case expects one message. The paired cases
// near the end fix the order between neighbours, and the traffic cases show that -1 is refused, 0
// passes and the ceiling is inclusive.
TEST(UserGroupFlagsTest, ChecksEachRuleFlagInOrder) {
    const std::string badId =
        "invalid network group ID. Please check again and group ID should be numbers only";
    // Setting only one of the two times reports the empty one as badly formed, and a start after
    // the end is reported only when both times parse.
    const std::string badStart =
        "invalid clock period start time format. Please use HH:MM:SS (00:00:00-23:59:59)";
    const std::string badEnd =
        "invalid clock period end time format. Please use HH:MM:SS (00:00:00-23:59:59)";
    const std::string startAfterEnd =
        "invalid start/end time format. Start time cannot be later than end time";
    // The weekday piece is quoted exactly as split, space included, and matching is case
    // sensitive, unlike convertWeekdaysToBoolArray.
    auto weekday = [](const std::string& day) {
        return "invalid weekday '" + day +
               "'. Must be one of: 'monday', 'tuesday', 'wednesday', 'thurday', 'friday', 'saturday', 'sunday'";
    };
    struct Case {
        std::string name;
        std::function<void(UserGroupFlags&)> change;
        std::string want;
    };
    const Case cases[] = {
        {"defaults", [](auto&) {}, ""},
        {"ids", [](auto& f) { f.networkGroups = "12,34"; }, ""},
        {"id with space", [](auto& f) { f.networkGroups = "12, 34"; }, badId},
        {"trailing comma", [](auto& f) { f.networkGroups = "12,"; }, badId},
        {"double comma", [](auto& f) { f.networkGroups = "12,,34"; }, badId},
        {"negative id", [](auto& f) { f.networkGroups = "-5"; }, ""},
        {"plus sign", [](auto& f) { f.networkGroups = "+5"; }, ""},
        {"lone sign", [](auto& f) { f.networkGroups = "-"; }, badId},
        {"int64 max", [](auto& f) { f.networkGroups = "9223372036854775807"; }, ""},
        {"beyond int64", [](auto& f) { f.networkGroups = "9223372036854775808"; }, badId},
        {"letters", [](auto& f) { f.networkGroups = "ng1"; }, badId},
        {"enabled true", [](auto& f) { f.enabled = "true"; }, ""},
        {"enabled empty", [](auto& f) { f.enabled = ""; }, ""},
        {"enabled True", [](auto& f) { f.enabled = "True"; },
         "invalid enable mode 'True'. Must be one of: 'true', 'false'"},
        {"limit type", [](auto& f) { f.limitType = "quota-based"; }, ""},
        {"limit type empty", [](auto& f) { f.limitType = ""; }, ""},
        {"limit type unknown", [](auto& f) { f.limitType = "Metered"; },
         "invalid limit type 'Metered'. Must be one of: 'unlimited', 'quota-based', 'metered'"},
        {"weekdays", [](auto& f) { f.weekdays = "monday,friday"; }, ""},
        {"weekday Monday", [](auto& f) { f.weekdays = "Monday"; }, weekday("Monday")},
        {"weekday spelled as in the message", [](auto& f) { f.weekdays = "thurday"; }, weekday("thurday")},
        {"weekday with space", [](auto& f) { f.weekdays = "monday, friday"; }, weekday(" friday")},
        {"weekday trailing comma", [](auto& f) { f.weekdays = "monday,"; }, weekday("")},
        {"period unit", [](auto& f) { f.periodUnit = "year"; }, ""},
        {"period unit unknown", [](auto& f) { f.periodUnit = "week"; },
         "invalid period unit 'week'. Must be one of: 'day', 'month', 'year'"},
        {"window", [](auto& f) { f.startTime = "8:00:00", f.endTime = "18:00:00"; }, ""},
        {"equal times", [](auto& f) { f.startTime = f.endTime = "09:00:00"; }, ""},
        {"start after end", [](auto& f) { f.startTime = "18:00:00", f.endTime = "09:00:00"; }, startAfterEnd},
        {"start without seconds", [](auto& f) { f.startTime = "08:00", f.endTime = "09:00:00"; }, badStart},
        {"start 24:00:00", [](auto& f) { f.startTime = "24:00:00", f.endTime = "09:00:00"; }, badStart},
        {"only end time", [](auto& f) { f.endTime = "09:00:00"; }, badStart},
        {"only start time", [](auto& f) { f.startTime = "09:00:00"; }, badEnd},
        {"traffic -1", [](auto& f) { f.trafficLimitMB = -1; },
         "invalid traffic limit. Must be a positive integer"},
        {"traffic 0", [](auto& f) { f.trafficLimitMB = 0; }, ""},
        {"largest traffic", [](auto& f) { f.trafficLimitMB = 8796093022207; }, ""},
        {"overflowing traffic", [](auto& f) { f.trafficLimitMB = 8796093022208; },
         "invalid traffic limit. Must be at most 8796093022207 MB"},
        {"int64 max traffic", [](auto& f) { f.trafficLimitMB = INT64_MAX; },
         "invalid traffic limit. Must be at most 8796093022207 MB"},
        // The first failing test decides.
        {"ids before enabled", [](auto& f) { f.networkGroups = "x", f.enabled = "yes"; }, badId},
        {"enabled before weekdays", [](auto& f) { f.enabled = "yes", f.weekdays = "x"; },
         "invalid enable mode 'yes'. Must be one of: 'true', 'false'"},
        {"limit type before weekdays", [](auto& f) { f.limitType = "x", f.weekdays = "y"; },
         "invalid limit type 'x'. Must be one of: 'unlimited', 'quota-based', 'metered'"},
        {"weekdays before period unit", [](auto& f) { f.weekdays = "x", f.periodUnit = "y"; }, weekday("x")},
        {"period unit before times", [](auto& f) { f.periodUnit = "y", f.startTime = "x"; },
         "invalid period unit 'y'. Must be one of: 'day', 'month', 'year'"},
        {"times before traffic", [](auto& f) { f.startTime = "x", f.trafficLimitMB = -1; }, badStart},
    };
    for (const Case& c : cases) {
        // Each case edits its own fresh defaults, so edits never carry over between cases.
        UserGroupFlags flags = createDefaults();
        c.change(flags);
        // The case name is streamed so a failure shows which case failed.
        EXPECT_EQ(messageOf(checkUserGroupFlags(flags)), c.want) << c.name;
    }
}

// buildAccessControl returns the protobuf message in one step, so enabled is read below through
// its accessor rather than a member.
TEST(AccessControlTest, BuildsTheRuleFromTheFlags) {
    UserGroupFlags flags = createDefaults();
    flags.enabled = "true";
    flags.weekdays = "monday,friday";
    flags.startTime = "8:00:00";
    flags.endTime = "18:00:00";
    flags.trafficLimitMB = 8796093022207;  // the largest: its bytes still fit
    // The flags pass checkUserGroupFlags, so the rule is built from values the command would
    // accept.
    const pb::AccessControl::Info rule = buildAccessControl(flags);
    EXPECT_EQ(rule.name(), "default");
    EXPECT_TRUE(rule.enabled());
    EXPECT_EQ(std::vector<bool>(rule.time_rule().weekdays().begin(), rule.time_rule().weekdays().end()),
              (std::vector<bool>{true, false, false, false, true, false, false}));
    EXPECT_EQ(rule.time_rule().start_time(), "8:00:00");
    EXPECT_EQ(rule.time_rule().end_time(), "18:00:00");
    // 8796093022207 is 2^43 − 1, and times 2^20 bytes per MB it gives 2^63 − 2^20, which is
    // INT64_MAX − 1048575 and still fits in int64.
    EXPECT_EQ(rule.traffic_rule().traffic_limit_bytes(), INT64_MAX - (1 << 20) + 1);

    // Only the exact word enables the rule.
    for (std::string enabled : {"false", "", "True"}) {
        // Only this field changes, and "" and "True" both leave the rule off, though only "True"
        // fails the flag check.
        flags.enabled = enabled;
        EXPECT_FALSE(buildAccessControl(flags).enabled()) << enabled;
    }
}

}  // namespace
}  // namespace kova
