/*
 * Gives user-group create and update the same flags, the same local checks and the same rule built
 * from those flags. addUserGroupFlags binds each flag to a field of UserGroupFlags when the
 * command is built. checkUserGroupFlags runs in a pre-run, before any call to the Manager.
 * accessControlRule then turns the same fields into the rule that fillUserGroupRequest sends.
 */
#include "cmd/user_group/shared/access_control_flags.h"

#include <re2/re2.h>

#include <charconv>
#include <string_view>

namespace kova {
namespace {

// A whole decimal number within 64 signed bits: optional sign, digits only.
bool isInt64(std::string_view item) {
    // Built once, on the first call. The pattern needs at least one digit, so an empty item fails
    // here and item.front() below always has a character to look at.
    static const RE2 number("^[+-]?[0-9]+$");
    if (!RE2::FullMatch(re2::StringPiece(item.data(), item.size()), number)) return false;
    // Example: "+42" becomes "42" and parses. "-42" keeps its sign, which from_chars accepts.
    if (item.front() == '+') item.remove_prefix(1);  // from_chars takes no plus sign
    int64_t value = 0;
    // The pattern accepts any number of digits, so the range check is done here:
    // "9223372036854775808" matches the pattern but gives result_out_of_range, and isInt64 returns
    // false.
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    return ec == std::errc() && end == item.data() + item.size();
}

// Empty items are kept so that a stray comma is rejected: "3,,7" fails on "", while "3,7" and "-1"
// pass. IDs are only checked for form here, not against the Manager.
util::Status checkNetworkGroupIds(std::string_view ids) {
    for (std::string_view id : splitKeepEmpty(ids, ',')) {
        if (!isInt64(id)) {
            return util::Error(
                "invalid network group ID. Please check again and group ID should be numbers only");
        }
    }
    return {};
}

util::Status checkEnabled(std::string_view enabled) {
    // The match is exact: "True" and "1" are rejected.
    if (enabled == "true" || enabled == "false") return {};
    return util::errorf("invalid enable mode '{}'. Must be one of: 'true', 'false'", enabled);
}

// The first bad day stops the check and its error is returned.
util::Status checkWeekdays(std::string_view weekdays) {
    for (std::string_view day : splitKeepEmpty(weekdays, ',')) {
        if (auto st = checkWeekday(day); !st.ok()) return st;
    }
    return {};
}

}  // namespace

void addUserGroupFlags(cli::Command& cmd, UserGroupFlags& flags, const UserGroupFlagVariant& variant) {
    auto& f = cmd.flags();
    // The name is the only required flag, and its short form is -g.
    f.stringVar(&flags.userGroupName, "group-name", "g", "", variant.groupNameUsage);
    f.stringVar(&flags.networkGroups, "network-groups", "n", "", "Network group IDs (comma-separated)");
    f.stringVar(&flags.users, "users", "u", "", variant.usersUsage);
    // These defaults are not empty, so the checks of enabled, limit type and period unit still run
    // when these flags are not given.
    f.stringVar(&flags.accessControlName, "access-control-name", "", "default", "Access control name");
    f.stringVar(&flags.enabled, "enabled", "", "false", "Access control enabled");
    f.stringVar(&flags.weekdays, "weekdays", "w", variant.weekdaysDefault,
                "Access time weekdays (comma-separated)");
    f.stringVar(&flags.startTime, "start-time", "s", variant.startTimeDefault, variant.startTimeUsage);
    f.stringVar(&flags.endTime, "end-time", "e", variant.endTimeDefault, variant.endTimeUsage);
    f.stringVar(&flags.limitType, "limit-type", "t", "unlimited", "Traffic rule limit type");
    f.int64Var(&flags.period, "period", "", 1, "Traffic rule period");
    f.stringVar(&flags.periodUnit, "period-unit", "", "month", "Traffic rule period unit");
    f.int64Var(&flags.trafficLimitMB, "traffic-limit-mb", "", 10240, "Traffic limit in MB");
    // The cli layer reports a missing --group-name.
    f.markRequired("group-name");
}

// Each check runs only when its field is non-empty. Example: --enabled "" skips the enabled check,
// and accessControlRule then sends enabled false.
util::Status checkUserGroupFlags(const UserGroupFlags& flags) {
    if (!flags.networkGroups.empty()) {
        if (auto st = checkNetworkGroupIds(flags.networkGroups); !st.ok()) return st;
    }
    if (!flags.enabled.empty()) {
        if (auto st = checkEnabled(flags.enabled); !st.ok()) return st;
    }
    if (!flags.limitType.empty()) {
        if (auto st = checkLimitType(flags.limitType); !st.ok()) return st;
    }
    if (!flags.weekdays.empty()) {
        if (auto st = checkWeekdays(flags.weekdays); !st.ok()) return st;
    }
    if (!flags.periodUnit.empty()) {
        if (auto st = checkPeriodUnit(flags.periodUnit); !st.ok()) return st;
    }
    // The two times are checked together as one window, even when only one of them is given.
    if (!flags.startTime.empty() || !flags.endTime.empty()) {
        if (auto st = checkClockPeriod(flags.startTime, flags.endTime); !st.ok()) return st;
    }
    // This check always runs. Without the flag, the default 10240 is checked.
    return checkTrafficLimit(flags.trafficLimitMB);
}

// enabled is true only for the exact text "true". The weekday list goes through
// convertWeekdaysToBoolArray. The other fields are copied as given.
AccessControlRule accessControlRule(const UserGroupFlags& flags) {
    return {.name = flags.accessControlName,
            .enabled = flags.enabled == "true",
            .weekdays = convertWeekdaysToBoolArray(flags.weekdays),
            .startTime = flags.startTime,
            .endTime = flags.endTime,
            .limitType = flags.limitType,
            .period = flags.period,
            .periodUnit = flags.periodUnit,
            .trafficLimitMB = flags.trafficLimitMB};
}

}  // namespace kova
