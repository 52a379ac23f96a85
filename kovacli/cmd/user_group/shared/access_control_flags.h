// What user-group create and update share: their twelve flags, the local
// checks of those flags and the access-control rule built from them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/command.h"
#include "client/app.h"
#include "cmdutil/split.h"
#include "util/error.h"

namespace kova {

// Weekday name -> position of its flag in a time rule, Monday first.
extern const std::map<std::string, int, std::less<>> weekdayMap;

// The seven weekday flags named by a comma list. Items are trimmed and
// lower-cased; unknown items are skipped, so this never fails.
std::array<bool, 7> convertWeekdaysToBoolArray(std::string_view text);

// A 24-hour clock time, H:MM:SS or HH:MM:SS with an optional fraction of a
// second after "." or ","; nanoseconds since midnight, or nothing when the
// text does not read as one.
std::optional<int64_t> parseClockTime(std::string_view text);

// The largest --traffic-limit-mb whose byte count fits in 64 signed bits.
inline constexpr int64_t kMaxTrafficLimitMB = (INT64_MAX >> 20);

struct UserGroupFlags {
    std::string userGroupName;
    std::string networkGroups;
    std::string users;
    std::string accessControlName;
    std::string enabled;
    std::string weekdays;
    std::string startTime;
    std::string endTime;
    std::string limitType;
    int64_t period = 0;
    std::string periodUnit;
    int64_t trafficLimitMB = 0;
};

// Where the two commands' flags differ: help texts and the time window's
// defaults (create leaves it open, update spans the whole week).
struct UserGroupFlagVariant {
    std::string groupNameUsage;
    std::string usersUsage;
    std::string weekdaysDefault;
    std::string startTimeDefault;
    std::string startTimeUsage;
    std::string endTimeDefault;
    std::string endTimeUsage;
};

void addUserGroupFlags(cli::Command& cmd, UserGroupFlags& flags, const UserGroupFlagVariant& variant);

// 2 to 16 characters (code points); nothing else about the name is tested.
util::Status checkUserGroupName(std::string_view name);

// The checks of the rule's flags, in order; the first failure decides.
util::Status checkUserGroupFlags(const UserGroupFlags& flags);

// The access-control rule exactly as the flags give it.
pb::AccessControl::Info buildAccessControl(const UserGroupFlags& flags);

// Fills the four fields that create and update requests share.
template <typename Request>
void fillUserGroupRequest(Request& request, const UserGroupFlags& flags) {
    request.set_group_name(flags.userGroupName);
    for (auto& id : splitFilterEmpty(flags.networkGroups, ',')) request.add_network_groups(std::move(id));
    for (auto& user : splitFilterEmpty(flags.users, ',')) request.add_group_users(std::move(user));
    *request.mutable_access_control() = buildAccessControl(flags);
}

}  // namespace kova
