// The audit filter rules, the percentage adjustment and the display rules.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <vector>

#include "cmd/audit/shared/filters.h"
#include "cmd/audit/shared/format.h"
#include "cmd/audit/shared/statistics_cmd.h"
#include "cmd/audit/shared/template_flags.h"

namespace {

using kova::FilterListFlags;
using kova::TemplateEdit;
using kova::TemplateFlags;
using kova::TimeSpanFlags;

// An ok status maps to the empty string, which is how the tables below spell "accepted".
std::string messageOf(const util::Status& status) { return status.ok() ? "" : status.error().message(); }

// "kovacli audit create-template <args>" parsed, for the checks that read the
// flag set.
class ParsedTemplateFlags {
public:
    // Registers the template flags on a create-template command whose run does nothing, then
    // executes it with args so the flag set records how each flag was typed. A parse failure is
    // reported with the joined args, but the object is still built.
    explicit ParsedTemplateFlags(const std::vector<std::string>& args) {
        cmd_.run = [](cli::Command&, const cli::Args&) { return util::Status(); };
        kova::addTemplateFlags(cmd_, fields_, {});
        std::ostringstream out;
        EXPECT_TRUE(cli::execute(cmd_, args, out).ok()) << fmt::format("{}", fmt::join(args, " "));
    }
    // Only the recorded flag set is reachable; the bound TemplateFlags values are never read by
    // these tests.
    const cli::FlagSet& given() { return cmd_.flags(); }

private:
    cli::Command cmd_{"create-template", ""};
    TemplateFlags fields_;
};

// Both are 13-digit millisecond timestamps with kStart earlier than kEnd, the shape every
// selfDefine check accepts.
constexpr int64_t kStart = 1761197787000;
constexpr int64_t kEnd = 1761897787000;
const std::string kSelfDefineMissing =
    "time span is self-define. Must set start & end time (13-digit millisecond timestamp)";

// The default-constructed flags pass while {""} fails, so the default timespan is not the empty
// string. Span names match case-sensitively. selfDefine needs both times non-zero and exactly 13
// characters each, with the start checked before the end and strictly earlier. The other spans
// accept a lone start time.
TEST(AuditFiltersTest, TimeSpanCheck) {
    struct Case {
        TimeSpanFlags flags;
        std::string want;  // empty: accepted
    };
    const Case cases[] = {
        {{}, ""},
        {{"oneWeek"}, ""},
        {{"oneMonth", kStart, kEnd}, ""},
        {{"threeDay", kStart, 0}, ""},
        {{"lastDay"},
         "invalid time span 'lastDay'. Must be one of: 'threeDay', 'oneWeek', 'oneMonth', 'selfDefine'"},
        {{"OneWeek"},
         "invalid time span 'OneWeek'. Must be one of: 'threeDay', 'oneWeek', 'oneMonth', 'selfDefine'"},
        {{""}, "invalid time span ''. Must be one of: 'threeDay', 'oneWeek', 'oneMonth', 'selfDefine'"},
        {{"selfDefine"}, kSelfDefineMissing},
        {{"selfDefine", kStart, 0}, kSelfDefineMissing},
        {{"selfDefine", 0, kEnd}, kSelfDefineMissing},
        {{"selfDefine", 176119778700, kEnd},
         "start time must be a 13-digit millisecond timestamp, got 12 digits. Example: 1761197787000"},
        {{"selfDefine", 17611977870000, 17618977870000},
         "start time must be a 13-digit millisecond timestamp, got 14 digits. Example: 1761197787000"},
        // The minus sign counts: a negative 12-digit start passes the length test.
        {{"selfDefine", -176119778700, kEnd}, ""},
        {{"selfDefine", kStart, -176189778700}, "start time must be earlier than end time"},
        {{"selfDefine", kStart, 176189778700},
         "end time must be a 13-digit millisecond timestamp, got 12 digits. Example: 1761897787000"},
        {{"selfDefine", kStart, kStart}, "start time must be earlier than end time"},
        {{"selfDefine", kEnd, kStart}, "start time must be earlier than end time"},
        {{"selfDefine", kStart, kEnd}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf(kova::checkTimeSpan(c.flags)), c.want)
            << c.flags.timespan << " " << c.flags.startTime << " " << c.flags.endTime;
    }
}

TEST(AuditFiltersTest, NoticeOnlyForBothTimesWithoutSelfDefine) {
    const std::string notice =
        "You've set a start time and end time, but did NOT set a timespan\n"
        "\t\t\t\tPlease set timespan to 'selfDefine' or the start/end time will be ignored.\n";
    struct Case {
        TimeSpanFlags flags;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"threeDay", kStart, kEnd}, notice, ""},
        {{"oneMonth", kStart, kEnd}, notice, ""},
        {{"selfDefine", kStart, kEnd}, "", ""},
        {{"threeDay", kStart, 0}, "", ""},
        {{"threeDay", 0, kEnd}, "", ""},
        // A failing check comes first and prints nothing.
        {{"week", kStart, kEnd},
         "",
         "invalid time span 'week'. Must be one of: 'threeDay', 'oneWeek', 'oneMonth', 'selfDefine'"},
    };
    // Both the returned error and everything written to out are compared, so a notice printed
    // alongside an error fails the case.
    for (const Case& c : cases) {
        std::ostringstream out;
        EXPECT_EQ(messageOf(kova::checkTimeSpanWithNotice(out, c.flags)), c.err) << c.flags.timespan;
        EXPECT_EQ(out.str(), c.out) << c.flags.timespan << " " << c.flags.startTime << " " << c.flags.endTime;
    }
}

// Each list is split at commas, empty pieces and the word all are skipped, and pieces are trimmed
// of spaces and tabs. The first unknown word is quoted in the message. The tails are compared
// exactly as each check spells them.
TEST(AuditFiltersTest, FilterWords) {
    const std::string userTypeTail =
        "'. Must be one of: 'networkAdmin', 'serviceAdmin', 'shortTermUser', 'regularUser'";
    const std::string eventTypeTail =
        "'. Must be one of:'authentication', 'networkManagement', 'userManagement', 'serviceManagement', "
        "'configManagement', 'serviceAccess'";
    const std::string riskTail = "'. Must be one of:'high', 'mid', 'low', 'normal'";
    struct Case {
        FilterListFlags flags;
        std::string want;
    };
    const Case cases[] = {
        {{}, ""},
        {{"", "", ""}, ""},
        {{"networkAdmin,,regularUser", ",,", "high,"}, ""},
        {{"all,shortTermUser", "all,serviceAccess", "all,normal"}, ""},
        // Pieces are stripped for the check.
        {{" serviceAdmin , networkAdmin\t", "authentication, configManagement", " mid"}, ""},
        {{"all", "all", "medium"}, "invalid risk level 'medium" + riskTail},
        {{"all", "all", "high, medium ,low"}, "invalid risk level 'medium" + riskTail},
        {{"RegularUser"}, "invalid user type 'RegularUser" + userTypeTail},
        {{"all", "userManagement,login"}, "invalid event type 'login" + eventTypeTail},
        // Lists are checked user types first, then event types, then risk levels.
        {{"admin", "login", "medium"}, "invalid user type 'admin" + userTypeTail},
        {{"all", "login", "medium"}, "invalid event type 'login" + eventTypeTail},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf(kova::checkFilterWords(c.flags)), c.want)
            << c.flags.userTypes << "|" << c.flags.eventTypes << "|" << c.flags.riskLevels;
    }
}

// checkRepeatedListFlags reads how the words were typed, not the parsed values. When both
// --user-type and --event-type repeat, --event-type is the one reported.
TEST(AuditFiltersTest, RepeatedListFlags) {
    auto message = [](const std::string& name) {
        return fmt::format(
            "parameter --{0} can only be specified once. To specify multiple values, use comma separation, "
            "e.g., --{0} value1,value2,value3",
            name);
    };
    struct Case {
        std::vector<std::string> args;  // after "kovacli audit create-template"
        std::string want;
    };
    const Case cases[] = {
        {{"--event-type", "a", "--user-type", "b", "--risk-level", "c"}, ""},
        {{"--event-type", "a", "--event-type", "b"}, message("event-type")},
        {{"--user-type", "a", "--user-type", "b", "--event-type", "c", "--event-type", "d"},
         message("event-type")},
        {{"--user-type", "a", "--risk-level", "x", "--user-type", "b"}, message("user-type")},
        {{"--risk-level", "a", "--risk-level", "b", "--risk-level", "c"}, message("risk-level")},
        // Only the separate-word form counts.
        {{"--event-type=a", "--event-type=b"}, ""},
        {{"--event-type=a", "--event-type", "b"}, ""},
        // Even as the value of the flag before it: the word was typed.
        {{"--user-type", "--user-type"}, message("user-type")},
        {{"--username", "--risk-level", "--risk-level", "high"}, message("risk-level")},
    };
    for (const Case& c : cases) {
        // A fresh command is parsed for each case, so counts never carry over between cases.
        EXPECT_EQ(messageOf(kova::checkRepeatedListFlags(ParsedTemplateFlags(c.args).given())), c.want)
            << fmt::format("{}", fmt::join(c.args, " "));
    }
}

// timeRange passes the timespan through as the type and fills the range only when both times are
// non-zero, whatever the span.
TEST(AuditFiltersTest, TimeRangeCarriesBothTimesOrNone) {
    struct Case {
        TimeSpanFlags flags;
        std::vector<int64_t> range;
    };
    const Case cases[] = {
        {{"threeDay", kStart, kEnd}, {kStart, kEnd}},
        {{"selfDefine", kStart, kEnd}, {kStart, kEnd}},
        {{"oneWeek", kStart, 0}, {}},
        {{"oneWeek", 0, kEnd}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        const auto range = kova::timeRange(c.flags);
        EXPECT_EQ(range.type(), c.flags.timespan);
        // range() is copied into a vector so the cases can state an empty range as {}.
        EXPECT_EQ(std::vector<int64_t>(range.range().begin(), range.range().end()), c.range)
            << c.flags.startTime;
    }
}

// Length counts characters, not bytes: sixteen three-byte Han characters pass, and seventeen fail
// just as seventeen ASCII letters do. Han, ASCII letters and digits and the listed punctuation are
// allowed, while "é", whitespace, ",", "#" and an invalid byte are rejected. The empty name has
// its own message.
TEST(AuditTemplateFlagsTest, NameRule) {
    const std::string invalid =
        "template name contains invalid characters. Only Chinese, letters, numbers, !, @, $, _, -, . are allowed";
    std::string han16, han17;
    for (int i = 0; i < 16; ++i) han16 += "模";
    han17 = han16 + "板";
    struct Case {
        std::string name;
        std::string want;
    };
    const Case cases[] = {
        {"", "template name cannot be empty"},
        {"a", "template name must be 2-16 characters, got 1 characters"},
        {"模", "template name must be 2-16 characters, got 1 characters"},
        {"ab", ""},
        {"Az09!@$_.-", ""},
        {"审计模板1", ""},
        {han16, ""},
        {han17, "template name must be 2-16 characters, got 17 characters"},
        {std::string(17, 'a'), "template name must be 2-16 characters, got 17 characters"},
        {"a b", invalid},
        {"a,b", invalid},
        {"café", invalid},
        {"ab#", invalid},
        {"ab\n", invalid},
        {"ab\xff", invalid},
    };
    for (const Case& c : cases) EXPECT_EQ(messageOf(kova::checkTemplateName(c.name)), c.want) << c.name;
}

// The cases fix the order of the checks. First come repeated list flags, then the name (required
// on create, checked on update only when given), then the timespan. On update alone, start and end
// must come together. Next comes the selfDefine requirement when both times are set, and the
// filter words come last.
TEST(AuditTemplateFlagsTest, ChecksRunInOrder) {
    const std::vector<std::string> repeated = {"--user-type", "a", "--user-type", "b"};
    const std::string repeatedMessage =
        "parameter --user-type can only be specified once. To specify multiple values, use comma separation, "
        "e.g., --user-type value1,value2,value3";
    const std::string needSelfDefine =
        "when using --start-time (-s) and --end-time (-e), you must set --timespan to 'selfDefine'. "
        "Please add: -t selfDefine";
    const std::string together = "--start-time (-s) and --end-time (-e) must be specified together";
    const std::string badSpan =
        "invalid time span 'day'. Must be one of: 'threeDay', 'oneWeek', 'oneMonth', 'selfDefine'";
    // Builds TemplateFlags from a name, a span and optional filter lists, leaving the second
    // member empty.
    auto with = [](std::string name, TimeSpanFlags span, FilterListFlags lists = {}) {
        return TemplateFlags{std::move(name), "", lists, span};
    };
    struct Case {
        std::vector<std::string> args;
        TemplateFlags flags;
        TemplateEdit edit;
        std::string want;
    };
    const Case cases[] = {
        {repeated, with("", {"day"}), TemplateEdit::create, repeatedMessage},
        {{}, with("", {"day"}), TemplateEdit::create, "template name cannot be empty"},
        // An update without a new name skips the name rule.
        {{}, with("", {"day"}), TemplateEdit::update, badSpan},
        {{},
         with("x", {"day"}),
         TemplateEdit::update,
         "template name must be 2-16 characters, got 1 characters"},
        {{}, with("ab", {"selfDefine", kStart, 0}), TemplateEdit::update, kSelfDefineMissing},
        {{}, with("ab", {"threeDay", kStart, 0}), TemplateEdit::create, ""},
        {{}, with("ab", {"threeDay", kStart, 0}), TemplateEdit::update, together},
        {{}, with("", {"threeDay", 0, kEnd}), TemplateEdit::update, together},
        {{}, with("ab", {"threeDay", kStart, kEnd}), TemplateEdit::create, needSelfDefine},
        {{}, with("", {"oneWeek", kStart, kEnd}), TemplateEdit::update, needSelfDefine},
        {{}, with("ab", {"threeDay", kStart, kEnd}, {"bad"}), TemplateEdit::create, needSelfDefine},
        {{}, with("ab", {"selfDefine", kStart, kEnd}, {"all", "all", "mid,low"}), TemplateEdit::create, ""},
        {{},
         with("ab", {"selfDefine", kStart, kEnd}, {"all", "all", "medium"}),
         TemplateEdit::update,
         "invalid risk level 'medium'. Must be one of:'high', 'mid', 'low', 'normal'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf(kova::checkTemplateFlags(ParsedTemplateFlags(c.args).given(), c.flags, c.edit)),
                  c.want)
            << (c.edit == TemplateEdit::create ? "create " : "update ") << c.flags.templateName << " "
            << c.flags.span.timespan;
    }
}

TEST(AuditStatisticsTest, AdjustPercentages) {
    // Shares arrive as 32-bit floats and are widened before the * 100.
    auto pct = [](float share) { return static_cast<double>(share) * 100; };
    struct Case {
        std::array<double, 4> in;
        std::array<const char*, 4> want;
    };
    // A float third widened to double lies slightly above one third. Three of them cut to 33.33
    // each, one hundredth short, and the tie goes to the first level.
    const Case cases[] = {
        // Equal remainders keep their order: high gets the hundredth.
        {{pct(1.0f / 3), pct(1.0f / 3), pct(1.0f / 3), 0}, {"33.34", "33.33", "33.33", "0.00"}},
        {{pct(2.0f / 3), pct(1.0f / 3), 0, 0}, {"66.67", "33.33", "0.00", "0.00"}},
        {{pct(1.0f / 3), pct(2.0f / 3), 0, 0}, {"33.33", "66.67", "0.00", "0.00"}},
        {{pct(0.25f), pct(0.25f), pct(0.25f), pct(0.25f)}, {"25.00", "25.00", "25.00", "25.00"}},
        {{pct(0.1f), pct(0.2f), pct(0.3f), pct(0.4f)}, {"10.00", "20.00", "30.00", "40.00"}},
        // Two hundredths missing: the two largest remainders take one each.
        {{49.996, 49.994, 0.005, 0.005}, {"50.00", "49.99", "0.01", "0.00"}},
        // Four missing: every level moves once.
        {{24.995, 24.995, 24.995, 24.995}, {"25.00", "25.00", "25.00", "25.00"}},
        // Nothing to share out: no level is pushed up to 0.01.
        {{0, 0, 0, 0}, {"0.00", "0.00", "0.00", "0.00"}},
        // Far beyond 100: the cut values stand, none goes negative.
        {{pct(0.5f), pct(0.5f), pct(0.1f), 0}, {"50.00", "50.00", "10.00", "0.00"}},
        // One hundredth too many: the smallest remainder above 0.00 gives it up.
        {{60.251, 39.779, 0, 0}, {"60.24", "39.77", "0.00", "0.00"}},
    };
    for (const Case& c : cases) {
        const auto got = kova::adjustPercentages(c.in[0], c.in[1], c.in[2], c.in[3]);
        for (int i = 0; i < 4; ++i) {
            // Formatting with two decimals compares the values as they would be displayed, not as
            // raw doubles.
            EXPECT_EQ(fmt::format("{:.2f}", got[i]), c.want[i])
                << "level " << i << " of " << fmt::format("{}", fmt::join(c.in, ", "));
        }
    }
}

// Padding is by display columns: each Han character counts two, while "é" and the invalid byte
// 0xff count one. So "模板名称" reaches width 10 with two spaces, and "café" reaches 6 with two. Text
// already as wide or wider is returned unchanged.
TEST(AuditFormatTest, PaddingByDisplayWidth) {
    struct Case {
        std::string text;
        size_t padTo;
        std::string padded;
    };
    const Case cases[] = {
        {"", 2, "  "},
        {"abc", 5, "abc  "},
        {"模板名称", 10, "模板名称  "},
        {"模板名称", 8, "模板名称"},
        // Never cut.
        {"模板名称", 4, "模板名称"},
        {"café", 6, "café  "},
        {"a\xff", 4, "a\xff  "},
    };
    for (const Case& c : cases) EXPECT_EQ(kova::padString(c.text, c.padTo), c.padded) << c.text;
}

class AuditTimeTest : public ::testing::Test {
protected:
    // UTC+8 without daylight saving, spelled so that no zone database is needed.
    void SetUp() override {
        // The caller's TZ is saved before it is replaced, and tzset makes the C library reread TZ
        // after each change.
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was unset, so TearDown can tell an unset TZ from one set to an empty string.
    std::optional<std::string> saved_;
};

// localTimeText takes seconds since the epoch and prints local time, so 0 becomes 08:00:00 under
// UTC+8 and -1 is one second before that.
TEST_F(AuditTimeTest, LocalTimeText) {
    EXPECT_EQ(kova::localTimeText(0), "1970-01-01 08:00:00");
    EXPECT_EQ(kova::localTimeText(1761197787), "2025-10-23 13:36:27");
    EXPECT_EQ(kova::localTimeText(-1), "1970-01-01 07:59:59");
}

// formatLogTime takes a UTC text of date, "T", time and "Z", with an optional fraction and a
// one-digit hour allowed, and prints it in local time. So 05:36:27Z becomes 13:36:27 under UTC+8,
// carrying into the next day, month or year when needed. A space in place of "T", an offset
// without a fraction, a missing Z, an impossible date or an hour of 24 is shown as received.
TEST_F(AuditTimeTest, LogTimeRule) {
    struct Case {
        std::string in;
        std::string want;
    };
    const Case cases[] = {
        {"2025-10-23T05:36:27.123Z", "2025-10-23 13:36:27"},
        {"2025-10-23T05:36:27Z", "2025-10-23 13:36:27"},
        {"2025-10-23T05:36:27.123456789Z", "2025-10-23 13:36:27"},
        {"2025-12-31T20:00:00Z", "2026-01-01 04:00:00"},
        {"2024-02-29T23:59:59Z", "2024-03-01 07:59:59"},
        {"2025-10-23T5:36:27Z", "2025-10-23 13:36:27"},
        // Everything after the fraction goes with it, an offset included.
        {"2025-10-23T05:36:27.123+08:00", "2025-10-23 13:36:27"},
        // Not that form: shown as received.
        {"2025-10-23 05:36:27Z", "2025-10-23 05:36:27Z"},
        {"2025-10-23T05:36:27+08:00", "2025-10-23T05:36:27+08:00"},
        {"2025-10-23T05:36:27", "2025-10-23T05:36:27"},
        {"2023-02-29T00:00:00Z", "2023-02-29T00:00:00Z"},
        {"2025-10-23T24:00:00Z", "2025-10-23T24:00:00Z"},
        {"2025-1-2T1:2:3.45Z", "2025-1-2T1:2:3.45Z"},
        {"", ""},
        {"yesterday", "yesterday"},
        // Unparsable after the cut: shown cut, with a Z.
        {"2025-13-23T05:36:27.5Z", "2025-13-23T05:36:27Z"},
        {"2025-10-23 05:36:27.123Z", "2025-10-23 05:36:27Z"},
        {"a long text. with a dot", "a long textZ"},
        // A text that starts with its dot is not cut.
        {".2025-10-23T05:36:27.1Z", ".2025-10-23T05:36:27.1Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(kova::formatLogTime(c.in), c.want) << c.in;
}

}  // namespace
