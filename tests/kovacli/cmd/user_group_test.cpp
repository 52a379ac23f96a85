// The checks of the user-group commands' access-control flags, and the rule
// they build.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "cmd/user_group/shared/access_control_flags.h"

namespace kova {
namespace {

// Turns a status into its error message, or "" when it is ok, so each case compares one string
// whether it expects a pass or a refusal.
std::string messageOf(const util::Status& status) { return status.ok() ? "" : status.error().message(); }

// The flags as create sets them when only --group-name is given.
UserGroupFlags createDefaults() {
    // Every case starts from these values, so the case that changes nothing must pass, and any
    // other case sees only the effect of the fields it edits; networkGroups, weekdays and both
    // times are left as UserGroupFlags builds them.
    UserGroupFlags flags;
    flags.userGroupName = "staff";
    flags.accessControlName = "default";
    flags.enabled = "false";
    flags.limitType = "unlimited";
    flags.period = 1;
    flags.periodUnit = "month";
    // 10240 lies inside the accepted range of 0 to 8796093022207, so the defaults never trip the
    // traffic check.
    flags.trafficLimitMB = 10240;
    return flags;
}

// Each case edits a fresh copy of the defaults and expects the exact message of
// checkUserGroupFlags, with "" meaning it passes. The last block sets two bad fields at once to
// pin the order pairwise: network groups before enabled, enabled and limit type each before
// weekdays, then weekdays before period unit, period unit before times, and times before traffic.
TEST(UserGroupFlagsTest, ChecksEachRuleFlagInOrder) {
    // The list is split on single commas and each piece must read whole as a signed 64-bit
    // integer: "-5" and "+5" pass, while a space, an empty piece, a lone sign, letters or
    // 9223372036854775808 (one past INT64_MAX) are refused.
    const std::string badId =
        "invalid network group ID. Please check again and group ID should be numbers only";
    // The cases show that a one-digit hour such as "8:00:00" passes, that a missing seconds field
    // or hour 24 is refused, and that when only one time is set, the empty other one is reported
    // as badly formed.
    const std::string badStart =
        "invalid clock period start time format. Please use HH:MM:SS (00:00:00-23:59:59)";
    const std::string badEnd =
        "invalid clock period end time format. Please use HH:MM:SS (00:00:00-23:59:59)";
    // Equal times pass, and only a start strictly later than the end gets this message; "24:00:00"
    // before "09:00:00" reports the format instead, so the format is checked before the order.
    const std::string startAfterEnd =
        "invalid start/end time format. Start time cannot be later than end time";
    // The message quotes the piece exactly as split, so "monday, friday" reports " friday" with
    // its space and "monday," reports an empty name; "Monday" is refused too, so the match is case
    // sensitive.
    auto weekday = [](const std::string& day) {
        return "invalid weekday '" + day +
               "'. Must be one of: 'monday', 'tuesday', 'wednesday', 'thurday', 'friday', 'saturday', 'sunday'";
    };
    // name labels a failing expectation, change edits the flags, and want is the expected message.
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
        // Fresh defaults per case keep one case's edits from leaking into the next.
        UserGroupFlags flags = createDefaults();
        c.change(flags);
        EXPECT_EQ(messageOf(checkUserGroupFlags(flags)), c.want) << c.name;
    }
}

TEST(AccessControlTest, BuildsTheRuleFromTheFlags) {
    UserGroupFlags flags = createDefaults();
    flags.enabled = "true";
    flags.weekdays = "monday,friday";
    flags.startTime = "8:00:00";
    flags.endTime = "18:00:00";
    flags.trafficLimitMB = 8796093022207;  // the largest: its bytes still fit
    // accessControlRule gives a value with an enabled member, read directly below, and
    // accessControlInfo turns it into the protobuf message checked here.
    const pb::AccessControl::Info rule = accessControlInfo(accessControlRule(flags));
    EXPECT_EQ(rule.name(), "default");
    EXPECT_TRUE(rule.enabled());
    // The repeated bool field is copied into a vector so all seven flags compare in one
    // expectation; Monday is index 0 and Friday index 4.
    EXPECT_EQ(std::vector<bool>(rule.time_rule().weekdays().begin(), rule.time_rule().weekdays().end()),
              (std::vector<bool>{true, false, false, false, true, false, false}));
    // The times are copied as written, without padding "8" to "08".
    EXPECT_EQ(rule.time_rule().start_time(), "8:00:00");
    EXPECT_EQ(rule.time_rule().end_time(), "18:00:00");
    // 8796093022207 MB times 1048576 bytes is 2^63 − 2^20, that is, INT64_MAX − 1048575, which
    // still fits; one more MB would give 2^63 and overflow, which is why the checker refuses
    // 8796093022208.
    EXPECT_EQ(rule.traffic_rule().traffic_limit_bytes(), INT64_MAX - (1 << 20) + 1);

    // Only the exact word enables the rule.
    for (std::string enabled : {"false", "", "True"}) {
        // The loop writes into the same flags, so every other field keeps the values set above;
        // the checker accepts "" and refuses "True", yet neither turns the rule on.
        flags.enabled = enabled;
        EXPECT_FALSE(accessControlRule(flags).enabled) << enabled;
    }
}

}  // namespace
}  // namespace kova
