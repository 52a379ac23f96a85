// The rules of a user group's values, one home for user-group create and
// update and the state file: the group's name, the vocabulary and checks of
// its access-control rule, and the rule and requests as they are sent.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/call.h"
#include "util/error.h"

namespace kova {

// Weekday name -> position of its flag in a time rule, Monday first.
extern const std::map<std::string, int, std::less<>> weekdayMap;

// The seven weekday flags of a time rule, Monday first.
using Weekdays = std::array<bool, 7>;

// The seven weekday flags named by a comma list. Items are trimmed and
// lower-cased; unknown items are skipped, so this never fails.
Weekdays convertWeekdaysToBoolArray(std::string_view text);

// A 24-hour clock time, H:MM:SS or HH:MM:SS with an optional fraction of a
// second after "." or ","; nanoseconds since midnight, or nothing when the
// text does not read as one.
std::optional<int64_t> parseClockTime(std::string_view text);

// A traffic limit is given in MB (mebibytes) and sent in bytes.
inline constexpr int64_t kBytesPerMB = int64_t{1} << 20;

// The largest traffic limit in MB whose byte count fits in 64 signed bits.
inline constexpr int64_t kMaxTrafficLimitMB = INT64_MAX / kBytesPerMB;

// 2 to 16 characters (code points); nothing else about the name is tested.
util::Status checkUserGroupName(std::string_view name);

// The checks of the rule's values, each with its one message. Words are
// compared byte for byte: "Monday" is no weekday.
util::Status checkLimitType(std::string_view limitType);    // unlimited, quota-based, metered
util::Status checkWeekday(std::string_view day);            // monday ... sunday
util::Status checkPeriodUnit(std::string_view periodUnit);  // day, month, year
util::Status checkStartTime(std::string_view startTime);    // parseClockTime reads it
util::Status checkEndTime(std::string_view endTime);        // parseClockTime reads it
// Both times read, the start no later than the end (equal times pass).
util::Status checkClockPeriod(std::string_view startTime, std::string_view endTime);
// 0 to kMaxTrafficLimitMB.
util::Status checkTrafficLimit(int64_t megabytes);

// The one access-control rule a user group is sent with.
struct AccessControlRule {
    std::string name;
    bool enabled = false;
    Weekdays weekdays{};
    std::string startTime;  // sent as written
    std::string endTime;
    std::string limitType;
    int64_t period = 0;
    std::string periodUnit;
    int64_t trafficLimitMB = 0;  // checkTrafficLimit keeps its bytes in range
};

// The rule as the Manager takes it: both sub-rules always present, the
// limit in bytes.
pb::AccessControl::Info accessControlInfo(const AccessControlRule& rule);

// Fills the four fields that create and update requests share.
template <typename Request>
void fillUserGroupRequest(Request& request, const std::string& groupName,
                          const std::vector<std::string>& networkGroupIds,
                          const std::vector<std::string>& users, const AccessControlRule& rule) {
    request.set_group_name(groupName);
    for (const auto& id : networkGroupIds) request.add_network_groups(id);
    for (const auto& user : users) request.add_group_users(user);
    *request.mutable_access_control() = accessControlInfo(rule);
}

}  // namespace kova
