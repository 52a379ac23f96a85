// The rules of a user group's values: weekdays, clock times, the group
// name and the access-control rule as sent.
#include "cmdutil/rules/user_group_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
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

// Index 0 is Monday and 6 is Sunday. Each piece is trimmed and matched without regard to case.
// Empty pieces and repeats set nothing extra. Unknown words, "thurday" among them, are skipped
// without error, so only Tuesday is set in that case.
TEST(WeekdaysTest, ConvertsCommaListsToSevenFlagsMondayFirst) {
    using Days = std::array<bool, 7>;
    struct Case {
        std::string text;
        Days want;
    };
    const Case cases[] = {
        {"", Days{}},
        {"monday,friday", {true, false, false, false, true, false, false}},
        {" Friday ", {false, false, false, false, true, false, false}},
        {"SUNDAY,,monday,", {true, false, false, false, false, false, true}},
        {"thursday,thursday", {false, false, false, true, false, false, false}},
        {"funday,thurday,tuesday", {false, true, false, false, false, false, false}},
        {"monday,tuesday,wednesday,thursday,friday,saturday,sunday",
         {true, true, true, true, true, true, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(convertWeekdaysToBoolArray(c.text), c.want) << '"' << c.text << '"';
}

// The result is nanoseconds since midnight, and nullopt means refused. The hour takes one or two
// digits, while minutes and seconds need exactly two. A fraction may follow "." or ",". Digits
// past the ninth are dropped, so ".1234567891" gives 123456789 ns. An empty fraction, surrounding
// spaces or a suffix is refused.
TEST(ClockTimeTest, ReadsTwentyFourHourTimesWithOptionalFraction) {
    constexpr int64_t second = 1'000'000'000;
    struct Case {
        std::string text;
        std::optional<int64_t> want;
    };
    const Case cases[] = {
        {"00:00:00", 0},
        {"23:59:59", (23 * 3600 + 59 * 60 + 59) * second},
        {"8:00:00", 8 * 3600 * second},
        {"08:00:00", 8 * 3600 * second},
        {"09:00:00.5", 9 * 3600 * second + second / 2},
        {"09:00:00,000000001", 9 * 3600 * second + 1},
        {"09:00:00.1234567891", 9 * 3600 * second + 123456789},
        {"08:00", std::nullopt},
        {"24:00:00", std::nullopt},
        {"12:60:00", std::nullopt},
        {"12:00:60", std::nullopt},
        {"12:0:00", std::nullopt},
        {"123:00:00", std::nullopt},
        {"12:00:00.", std::nullopt},
        {" 12:00:00", std::nullopt},
        {"12:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseClockTime(c.text), c.want) << '"' << c.text << '"';
}

// Length counts code points: six three-byte sequences, 18 bytes, make six characters and pass.
// Every refusal, empty input included, gets the same message.
TEST(UserGroupNameTest, CountsCodePoints) {
    const std::string refused =
        "invalid user group name. Please check again and group name should be between 2 and 16 characters";
    EXPECT_EQ(messageOf(checkUserGroupName("")), refused);
    EXPECT_EQ(messageOf(checkUserGroupName("a")), refused);
    EXPECT_EQ(messageOf(checkUserGroupName("ab")), "");
    EXPECT_EQ(messageOf(checkUserGroupName(repeat("\xe5\xbc\xa0", 6))), "");  // eighteen bytes
    EXPECT_EQ(messageOf(checkUserGroupName(std::string(16, 'g'))), "");
    EXPECT_EQ(messageOf(checkUserGroupName(std::string(17, 'g'))), refused);
}

}  // namespace
}  // namespace kova
