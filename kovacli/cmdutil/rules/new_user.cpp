/*
 * Validates a new user in a fixed order, stopping at the first failure: username, password, device
 * limit, the expire time that setExpireTime fills, the expire-time checks, then the user type.
 * checkNewUser can change user.expireTime through setExpireTime. It sets notice for a regular user
 * that has an expire time. newUserRequest copies the same struct into a CreateRequest field by
 * field. userCreateError answers the Manager's password-pattern refusal with the rule statement.
 */
#include "cmdutil/rules/new_user.h"

#include "client/errors.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/password_rule.h"
#include "cmdutil/rules/user_rules.h"

namespace kova {
namespace {

util::Status checkExpireTime(int64_t expireTime, bool secondsTyped) {
    // Only typed seconds can be milliseconds by mistake.
    if (secondsTyped && expireTime > kLatestExpireSeconds) {
        return util::Error("invalid expire time format. Please use UNIX second (not millisecond)");
    }
    if (expiresInThePast(expireTime)) return pastExpireError();
    return {};
}

}  // namespace

util::Status checkNewUser(NewUser& user, const SetExpireTime& setExpireTime, bool secondsTyped,
                          std::string& notice) {
    if (auto st = validateUsername(user.username, "username"); !st.ok()) return st;
    if (auto st = validatePassword(user.password, "password"); !st.ok()) return st;
    if (auto st = checkDeviceLimit(user.deviceLimit); !st.ok()) return st;
    // This runs after the other field checks, so its errors appear only once they pass. It may
    // leave expireTime at 0.
    if (auto st = setExpireTime(user.expireTime); !st.ok()) return st;
    // Zero means no expiry and skips the time checks entirely.
    if (user.expireTime != 0) {
        if (auto st = checkExpireTime(user.expireTime, secondsTyped); !st.ok()) return st;
        if (user.userType == kRegularUser) {
            notice = "The chosen user type is `regular`, expire time will be ignored\n";
        }
    }
    if (auto st = checkUserType(user.userType); !st.ok()) return st;
    // A type other than regular needs an expiry: that type with expireTime 0 is refused here,
    // after checkUserType has accepted it.
    if (user.userType != kRegularUser && user.expireTime == 0) {
        return util::Error("user type is not regularUser. Must set an expiration time");
    }
    return {};
}

pb::User::CreateRequest newUserRequest(const NewUser& user) {
    pb::User::CreateRequest request;
    request.set_username(user.username);
    request.set_password(user.password);
    request.set_account_type(user.userType);
    request.set_expire_at(user.expireTime);
    request.set_user_group(user.groupName);
    request.set_enforced_mfa(user.enforcedMfa);
    request.set_device_limit(user.deviceLimit);
    return request;
}

util::Error userCreateError(const grpc::Status& status) {
    // Only the pattern wording counts here, and the answer is the rule alone, without the "user
    // creation failed" prefix.
    if (isManagerPasswordRefusal(status, ManagerPasswordWords::pattern)) {
        return util::Error(passwordRuleStatement("password"));
    }
    return util::errorf("user creation failed: {}", grpcErrorDesc(status));
}

std::string userCreatedLine(const std::string& username) {
    return formatEscaped("Successfully created user named '{}'\n", username);
}

}  // namespace kova
