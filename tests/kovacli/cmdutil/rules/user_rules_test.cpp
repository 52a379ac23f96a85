// The rules of a regular user's values: username, account type, device
// limit.
#include "cmdutil/rules/user_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kova {
namespace {

// "" when the status is ok, else its message.
std::string messageOf(const util::Status& status) { return status.ok() ? "" : status.error().message(); }

// Joins piece times times; a count of zero or less gives "".
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Each case runs with both subjects, and a refusal is expected as subject + " " + want. Length
// counts code points and is checked before characters. "\xff" fails as one character, while "\xff"
// "ab" counts three and fails on characters. Han letters pass the length check but not the
// character check. The literal is split so "ab" is not read as more hex digits.
TEST(UsernameRuleTest, CountsCodePointsAndAllowsOnlyTheListedSigns) {
    const std::string invalid =
        "contains invalid characters. Only letters, numbers, and special characters (!, @, $, _, ., -) are allowed";
    struct Case {
        std::string name;
        std::string want;  // after the subject; "" passes
    };
    const Case cases[] = {
        {"", "cannot be empty"},
        {"a", "must be 2-16 characters, got 1 characters"},
        {"ab", ""},
        {"abcdefghijklmnop", ""},
        {"abcdefghijklmnopq", "must be 2-16 characters, got 17 characters"},
        {"a!@$_.-Z9", ""},
        // Two Han letters are two characters (six bytes), then refused.
        {"\xe5\xbc\xa0\xe4\xb8\x89", invalid},
        // Seventeen Han letters: the count is in characters, not bytes.
        {repeat("\xe5\xbc\xa0", 17), "must be 2-16 characters, got 17 characters"},
        // A byte that is not UTF-8 counts as one character.
        {"\xff", "must be 2-16 characters, got 1 characters"},
        {"\xff"
         "ab",
         invalid},
        {"ab cd", invalid},
        {"ab#", invalid},
        {"ab\n", invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // subject is built as a std::string from each literal so it can be joined with + below.
        for (std::string subject : {"username", "username prefix"}) {
            EXPECT_EQ(messageOf(validateUsername(c.name, subject)),
                      c.want.empty() ? "" : subject + " " + c.want);
        }
    }
}

// Only the two exact spellings pass. The match is case-sensitive, nothing is trimmed, and the
// admin types are refused.
TEST(UserTypeRuleTest, TakesTheTwoRegularTypesExactly) {
    const std::string refused = "invalid user type. Must be one of: regularUser, shortTermUser";
    EXPECT_EQ(messageOf(checkUserType("regularUser")), "");
    EXPECT_EQ(messageOf(checkUserType("shortTermUser")), "");
    for (std::string_view type : {"", "regularuser", "networkAdmin", "serviceAdmin", "regularUser "}) {
        EXPECT_EQ(messageOf(checkUserType(type)), refused) << type;
    }
}

TEST(DeviceLimitRuleTest, TakesOneToNinetyNine) {
    const std::string refused = "device limit must be between 1 and 99";
    // Both bounds are inclusive.
    for (int64_t limit : {1, 3, 99}) EXPECT_EQ(messageOf(checkDeviceLimit(limit)), "") << limit;
    // The int64 extremes are refused like any other value outside 1 to 99.
    for (int64_t limit : {INT64_MIN, int64_t{-1}, int64_t{0}, int64_t{100}, INT64_MAX}) {
        EXPECT_EQ(messageOf(checkDeviceLimit(limit)), refused) << limit;
    }
}

}  // namespace
}  // namespace kova
