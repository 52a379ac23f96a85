/*
 * Checks a regular user's values before a command sends them: whether an account type is one of
 * the two regular kinds, whether a username fits the length and character rules, whether a device
 * limit lies in range, and whether an expire time has already passed. Each check gives an empty
 * status on success, or an error naming the rule.
 */
#include "cmdutil/rules/user_rules.h"

#include <re2/re2.h>

#include <ctime>

#include "cmdutil/account_types.h"
#include "text/utf8.h"

namespace kova {

bool isRegularAccountType(std::string_view type) { return type == kRegularUser || type == kShortTermUser; }

util::Status checkUserType(std::string_view type) {
    if (isRegularAccountType(type)) return {};
    return util::Error("invalid user type. Must be one of: regularUser, shortTermUser");
}

util::Status validateUsername(std::string_view username, std::string_view subject) {
    // Built on the first call and kept for every later call.
    static const RE2 allowed(R"(^[a-zA-Z0-9!@$_.\-]+$)");
    if (username.empty()) return util::errorf("{} cannot be empty", subject);
    // Counts code points, not bytes, so a name of 2 to 16 multibyte characters passes the length
    // check and is then refused by the ASCII-only pattern below.
    const std::size_t chars = text::runeCount(username);
    if (chars < 2 || chars > 16)
        return util::errorf("{} must be 2-16 characters, got {} characters", subject, chars);
    if (!RE2::FullMatch(re2::StringPiece(username.data(), username.size()), allowed)) {
        return util::errorf(
            "{} contains invalid characters. Only letters, numbers, and special characters (!, @, $, _, ., -) are "
            "allowed",
            subject);
    }
    return {};
}

util::Status checkDeviceLimit(int64_t limit) {
    if (limit < 1 || limit > 99) return util::Error("device limit must be between 1 and 99");
    return {};
}

// Compares against the wall clock in whole seconds, so an expireAt equal to the current second
// does not count as past.
bool expiresInThePast(int64_t expireAt) { return expireAt < static_cast<int64_t>(std::time(nullptr)); }

util::Error pastExpireError() { return util::Error("invalid expire time format. Please use UNIX second"); }

}  // namespace kova
