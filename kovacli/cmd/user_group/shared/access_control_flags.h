// What user-group create and update share: their twelve flags, the local
// checks of those flags and the requests built from them (the rules
// themselves live in cmdutil/rules/user_group_rules.h).
#pragma once

#include <cstdint>
#include <string>

#include "cli/command.h"
#include "client/call.h"
#include "cmdutil/rules/user_group_rules.h"
#include "cmdutil/split.h"
#include "util/error.h"

namespace kova {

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

// The checks of the rule's flags, in order; the first failure decides.
util::Status checkUserGroupFlags(const UserGroupFlags& flags);

// The access-control rule exactly as the flags give it.
AccessControlRule accessControlRule(const UserGroupFlags& flags);

// Fills the four fields that create and update requests share.
template <typename Request>
void fillUserGroupRequest(Request& request, const UserGroupFlags& flags) {
    fillUserGroupRequest(request, flags.userGroupName, splitFilterEmpty(flags.networkGroups, ','),
                         splitFilterEmpty(flags.users, ','), accessControlRule(flags));
}

}  // namespace kova
