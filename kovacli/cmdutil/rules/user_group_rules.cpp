/*
 * Checks a user group's name and the values of its access-control rule, and builds the rule as a
 * protobuf message. weekdayMap gives each weekday name its flag position, Monday first; it serves
 * both the comma-list conversion and the single-weekday check. Clock times are read by one pattern
 * into nanoseconds since midnight, so start and end compare as numbers. Traffic limits are bounded
 * in MB so that accessControlInfo's multiplication by kBytesPerMB fits in int64.
 */
#include "cmdutil/rules/user_group_rules.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "cmdutil/split.h"
#include "text/utf8.h"

namespace kova {

// The values index Weekdays. std::less<> lets find and contains take a string_view without
// building a string.
const std::map<std::string, int, std::less<>> weekdayMap = {
    {"monday", 0}, {"tuesday", 1},  {"wednesday", 2}, {"thursday", 3},
    {"friday", 4}, {"saturday", 5}, {"sunday", 6},
};

namespace {

bool isAnyOf(std::string_view value, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), value) != words.end();
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    // std::tolower needs a value representable as unsigned char, hence the cast before the call.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

Weekdays convertWeekdaysToBoolArray(std::string_view text) {
    Weekdays flags{};
    // Empty items are kept, trim to "", and match nothing. " Monday, ,FRIDAY,funday" sets flags 0
    // and 4; a repeated day sets the same flag again.
    for (std::string_view item : splitKeepEmpty(text, ',')) {
        auto day = weekdayMap.find(lowerAscii(text::trimSpace(item)));
        if (day != weekdayMap.end()) flags[static_cast<size_t>(day->second)] = true;
    }
    return flags;
}

std::optional<int64_t> parseClockTime(std::string_view text) {
    // The hour takes one or two digits, minutes and seconds exactly two. When the optional
    // fraction is absent, fraction stays empty.
    static const RE2 clock(R"(^([0-9]{1,2}):([0-9]{2}):([0-9]{2})(?:[.,]([0-9]+))?$)");
    int hour = 0, minute = 0, second = 0;
    std::string fraction;
    if (!RE2::FullMatch(re2::StringPiece(text.data(), text.size()), clock, &hour, &minute, &second,
                        &fraction)) {
        return std::nullopt;
    }
    // The pattern admits values up to 99, so the ranges are checked here: "24:00:00" is refused.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // Nanoseconds: the first nine digits count, as many as a clock can show.
    fraction.resize(9, '0');
    return ((hour * 60LL + minute) * 60 + second) * 1'000'000'000LL + std::stoll(fraction);
}

util::Status checkUserGroupName(std::string_view name) {
    // Code points, not bytes: a name of two Han characters passes.
    const size_t chars = text::runeCount(name);
    if (chars < 2 || chars > 16) {
        return util::Error(
            "invalid user group name. Please check again and group name should be between 2 and 16 characters");
    }
    return {};
}

util::Status checkLimitType(std::string_view limitType) {
    if (isAnyOf(limitType, {"unlimited", "quota-based", "metered"})) return {};
    return util::errorf("invalid limit type '{}'. Must be one of: 'unlimited', 'quota-based', 'metered'",
                        limitType);
}

util::Status checkWeekday(std::string_view day) {
    // The lookup is exact, so "Monday" fails here even though convertWeekdaysToBoolArray
    // lower-cases it.
    if (weekdayMap.contains(day)) return {};
    return util::errorf(
        "invalid weekday '{}'. Must be one of: 'monday', 'tuesday', 'wednesday', 'thurday', 'friday', "
        "'saturday', 'sunday'",
        day);
}

util::Status checkPeriodUnit(std::string_view periodUnit) {
    if (isAnyOf(periodUnit, {"day", "month", "year"})) return {};
    return util::errorf("invalid period unit '{}'. Must be one of: 'day', 'month', 'year'", periodUnit);
}

util::Status checkStartTime(std::string_view startTime) {
    if (parseClockTime(startTime)) return {};
    return util::Error("invalid clock period start time format. Please use HH:MM:SS (00:00:00-23:59:59)");
}

util::Status checkEndTime(std::string_view endTime) {
    if (parseClockTime(endTime)) return {};
    return util::Error("invalid clock period end time format. Please use HH:MM:SS (00:00:00-23:59:59)");
}

util::Status checkClockPeriod(std::string_view startTime, std::string_view endTime) {
    if (auto st = checkStartTime(startTime); !st.ok()) return st;
    if (auto st = checkEndTime(endTime); !st.ok()) return st;
    // Both parses succeed here because the checks above returned otherwise. Comparing nanoseconds
    // puts "9:00:00" before "10:00:00", and "9:00:00" equals "09:00:00", so that pair passes.
    if (*parseClockTime(startTime) > *parseClockTime(endTime)) {
        return util::Error("invalid start/end time format. Start time cannot be later than end time");
    }
    return {};
}

util::Status checkTrafficLimit(int64_t megabytes) {
    // Zero is accepted.
    if (megabytes < 0) return util::Error("invalid traffic limit. Must be a positive integer");
    // The request carries bytes; a larger limit would overflow them.
    if (megabytes > kMaxTrafficLimitMB) {
        return util::errorf("invalid traffic limit. Must be at most {} MB", kMaxTrafficLimitMB);
    }
    return {};
}

pb::AccessControl::Info accessControlInfo(const AccessControlRule& rule) {
    pb::AccessControl::Info info;
    info.set_name(rule.name);
    info.set_enabled(rule.enabled);

    auto& time = *info.mutable_time_rule();
    // Adds all seven flags in Monday-first order.
    for (bool day : rule.weekdays) time.add_weekdays(day);
    // The caller's strings are sent as written, not the parsed nanoseconds.
    time.set_start_time(rule.startTime);
    time.set_end_time(rule.endTime);

    auto& traffic = *info.mutable_traffic_rule();
    traffic.set_limit_type(rule.limitType);
    traffic.set_period_length(rule.period);
    traffic.set_period_unit(rule.periodUnit);
    // checkTrafficLimit keeps this product in range; for example, 1 MB is sent as 1,048,576 bytes.
    traffic.set_traffic_limit_bytes(rule.trafficLimitMB * kBytesPerMB);
    return info;
}

}  // namespace kova
