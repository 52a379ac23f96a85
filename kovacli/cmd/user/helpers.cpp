/*
 * Small checks and builders shared by the user commands: account-type and username rules, an
 * expire time compared with the clock, and the list request and summary line of the listing
 * commands. Each check returns an error naming its subject, and none of them calls the Manager.
 */
#include "cmd/user/helpers.h"

#include <fmt/ostream.h>
#include <re2/re2.h>

#include <ctime>

#include "client/errors.h"
#include "text/utf8.h"

namespace kova {

bool isRegularAccountType(std::string_view type) { return type == kRegularUser || type == kShortTermUser; }

util::Status validateUsername(std::string_view username, std::string_view subject) {
    // The pattern is built once. Length is counted in UTF-8 code points before the pattern runs,
    // so an overlong name gets the length error first and the character error only after that.
    static const RE2 allowed(R"(^[a-zA-Z0-9!@$_.\-]+$)");
    if (username.empty()) return util::errorf("{} cannot be empty", subject);
    const std::size_t chars = text::runeCount(username);
    // Example: "ab" passes at 2 characters, while a 17-character name fails with "got 17
    // characters".
    if (chars < 2 || chars > 16) return util::errorf("{} must be 2-16 characters, got {} characters", subject, chars);
    if (!RE2::FullMatch(re2::StringPiece(username.data(), username.size()), allowed)) {
        return util::errorf(
            "{} contains invalid characters. Only letters, numbers, and special characters (!, @, $, _, ., -) are "
            "allowed",
            subject);
    }
    return {};
}

// Compared with the current second, so a time equal to now does not count as past.
bool expiresInThePast(int64_t expireAt) { return expireAt < static_cast<int64_t>(std::time(nullptr)); }

util::Error pastExpireError() { return util::Error("invalid expire time format. Please use UNIX second"); }

pb::User::ListRequest newUserListRequest(const std::string& filter, const std::string& status) {
    pb::User::ListRequest request;
    request.set_filter_name(filter);
    // An empty status adds no status filter. The name filter is always set, even when empty.
    if (!status.empty()) request.add_user_status(status);
    return request;
}

void printUserListSummary(std::ostream& out, std::string_view noun, const pb::User::List& reply) {
    const auto& base = reply.base_info();
    fmt::print(out, "\nFiltered {0}: {1} | Total {0}: {2} | Active {0}: {3} | Online {0}: {4}\n\n", noun,
               reply.total(), base.total_user(), base.activated_user(), base.online_user());
}

}  // namespace kova
