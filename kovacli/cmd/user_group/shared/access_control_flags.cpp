#include "cmd/user_group/shared/access_control_flags.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "text/utf8.h"

namespace kova {

const std::map<std::string, int, std::less<>> weekdayMap = {
    {"monday", 0}, {"tuesday", 1},  {"wednesday", 2}, {"thursday", 3},
    {"friday", 4}, {"saturday", 5}, {"sunday", 6},
};

namespace {

// Every piece between commas, empty ones included: the checks must see
// "12,,34" and "12," as faulty, unlike the request, which drops them.
std::vector<std::string_view> splitKeepEmpty(std::string_view text) {
    std::vector<std::string_view> items;
    for (;;) {
        const auto comma = text.find(',');
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return items;
        text.remove_prefix(comma + 1);
    }
}

// A whole decimal number within 64 signed bits: optional sign, digits only.
bool isInt64(std::string_view item) {
    static const RE2 number("^[+-]?[0-9]+$");
    if (!RE2::FullMatch(re2::StringPiece(item.data(), item.size()), number)) return false;
    if (item.front() == '+') item.remove_prefix(1);  // from_chars takes no plus sign
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    return ec == std::errc() && end == item.data() + item.size();
}

bool isAnyOf(std::string_view value, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), value) != words.end();
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

util::Status checkNetworkGroupIds(std::string_view ids) {
    for (std::string_view id : splitKeepEmpty(ids)) {
        if (!isInt64(id)) {
            return util::Error(
                "invalid network group ID. Please check again and group ID should be numbers only");
        }
    }
    return {};
}

util::Status checkWeekdays(std::string_view weekdays) {
    for (std::string_view day : splitKeepEmpty(weekdays)) {
        if (!weekdayMap.contains(day)) {
            return util::errorf(
                "invalid weekday '{}'. Must be one of: 'monday', 'tuesday', 'wednesday', 'thurday', 'friday', "
                "'saturday', 'sunday'",
                day);
        }
    }
    return {};
}

util::Status checkClockPeriod(std::string_view startTime, std::string_view endTime) {
    const auto start = parseClockTime(startTime);
    if (!start)
        return util::Error("invalid clock period start time format. Please use HH:MM:SS (00:00:00-23:59:59)");
    const auto end = parseClockTime(endTime);
    if (!end)
        return util::Error("invalid clock period end time format. Please use HH:MM:SS (00:00:00-23:59:59)");
    if (*start > *end) {
        return util::Error("invalid start/end time format. Start time cannot be later than end time");
    }
    return {};
}

util::Status checkTrafficLimit(int64_t megabytes) {
    if (megabytes < 0) return util::Error("invalid traffic limit. Must be a positive integer");
    // The request carries bytes; a larger limit would overflow them.
    if (megabytes > kMaxTrafficLimitMB) {
        return util::errorf("invalid traffic limit. Must be at most {} MB", kMaxTrafficLimitMB);
    }
    return {};
}

}  // namespace

std::array<bool, 7> convertWeekdaysToBoolArray(std::string_view text) {
    std::array<bool, 7> flags{};
    for (std::string_view item : splitKeepEmpty(text)) {
        auto day = weekdayMap.find(lowerAscii(text::trimSpace(item)));
        if (day != weekdayMap.end()) flags[static_cast<size_t>(day->second)] = true;
    }
    return flags;
}

std::optional<int64_t> parseClockTime(std::string_view text) {
    static const RE2 clock(R"(^([0-9]{1,2}):([0-9]{2}):([0-9]{2})(?:[.,]([0-9]+))?$)");
    int hour = 0, minute = 0, second = 0;
    std::string fraction;
    if (!RE2::FullMatch(re2::StringPiece(text.data(), text.size()), clock, &hour, &minute, &second,
                        &fraction)) {
        return std::nullopt;
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // Nanoseconds: the first nine digits count, as many as a clock can show.
    fraction.resize(9, '0');
    return ((hour * 60LL + minute) * 60 + second) * 1'000'000'000LL + std::stoll(fraction);
}

void addUserGroupFlags(cli::Command& cmd, UserGroupFlags& flags, const UserGroupFlagVariant& variant) {
    auto& f = cmd.flags();
    f.stringVar(&flags.userGroupName, "group-name", "g", "", variant.groupNameUsage);
    f.stringVar(&flags.networkGroups, "network-groups", "n", "", "Network group IDs (comma-separated)");
    f.stringVar(&flags.users, "users", "u", "", variant.usersUsage);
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
    f.markRequired("group-name");
}

util::Status checkUserGroupName(std::string_view name) {
    const size_t chars = text::runeCount(name);
    if (chars < 2 || chars > 16) {
        return util::Error(
            "invalid user group name. Please check again and group name should be between 2 and 16 characters");
    }
    return {};
}

util::Status checkUserGroupFlags(const UserGroupFlags& flags) {
    if (!flags.networkGroups.empty()) {
        if (auto st = checkNetworkGroupIds(flags.networkGroups); !st.ok()) return st;
    }
    if (!flags.enabled.empty() && !isAnyOf(flags.enabled, {"true", "false"})) {
        return util::errorf("invalid enable mode '{}'. Must be one of: 'true', 'false'", flags.enabled);
    }
    if (!flags.limitType.empty() && !isAnyOf(flags.limitType, {"unlimited", "quota-based", "metered"})) {
        return util::errorf("invalid limit type '{}'. Must be one of: 'unlimited', 'quota-based', 'metered'",
                            flags.limitType);
    }
    if (!flags.weekdays.empty()) {
        if (auto st = checkWeekdays(flags.weekdays); !st.ok()) return st;
    }
    if (!flags.periodUnit.empty() && !isAnyOf(flags.periodUnit, {"day", "month", "year"})) {
        return util::errorf("invalid period unit '{}'. Must be one of: 'day', 'month', 'year'",
                            flags.periodUnit);
    }
    if (!flags.startTime.empty() || !flags.endTime.empty()) {
        if (auto st = checkClockPeriod(flags.startTime, flags.endTime); !st.ok()) return st;
    }
    return checkTrafficLimit(flags.trafficLimitMB);
}

pb::AccessControl::Info buildAccessControl(const UserGroupFlags& flags) {
    pb::AccessControl::Info rule;
    rule.set_name(flags.accessControlName);
    rule.set_enabled(flags.enabled == "true");

    auto& time = *rule.mutable_time_rule();
    for (bool day : convertWeekdaysToBoolArray(flags.weekdays)) time.add_weekdays(day);
    time.set_start_time(flags.startTime);
    time.set_end_time(flags.endTime);

    auto& traffic = *rule.mutable_traffic_rule();
    traffic.set_limit_type(flags.limitType);
    traffic.set_period_length(flags.period);
    traffic.set_period_unit(flags.periodUnit);
    // Mebibytes to bytes; the pre-run check keeps this within range.
    traffic.set_traffic_limit_bytes(flags.trafficLimitMB * (int64_t{1} << 20));
    return rule;
}

}  // namespace kova
