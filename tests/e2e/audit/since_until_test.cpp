// --since and --until on the statistics commands, audit log and audit
// export-log: the self-defined span they send, and their refusals.
#include <google/protobuf/util/json_util.h>

#include <chrono>
#include <filesystem>

#include "cli_case.h"
#include "manager/web-manager/message.pb.h"

namespace e2e {
namespace {

namespace pb = manager::v25::web_manager;

// Adds nothing to CliTest; the distinct name groups these cases under their own suite.
class AuditSinceUntilTest : public CliTest {};

// Local time is UTC+8 without daylight-saving time: no zone database needed.
const std::map<std::string, std::optional<std::string>> kUtcPlus8 = {{"TZ", "CST-8"}};

// Local midnight of 2026-12-01 and 2026-12-02 at UTC+8, in milliseconds.
constexpr int64_t kDec1 = 1796054400000;
// The two moments are one day apart: 1796140800000 - 1796054400000 = 86400000 ms.
constexpr int64_t kDec2 = 1796140800000;

// The exact stdout of `audit event-num` when the fake replies with an event_num of "2".
const std::string kEventNumOut = "event num = 2, alarm event num = 0 \n";
// The stdout of `audit log` when the fake's reply carries no logs: zero totals, page 1 of 0, and
// the default page size of 50.
const std::string kNoLogs =
    "\nTotal Logs: 0 (Showing: 0)\n\nNo logs available under current filter.\n"
    "\nPage 1 of 0 (Page Size: 50)\n";

// Builds the JSON time range the CLI is expected to send. Both bounds are quoted because the
// protobuf JSON mapping writes int64 values as strings; for example, selfDefined(1, 2) gives
// {"type":"selfDefine","range":["1","2"]}.
std::string selfDefined(int64_t start, int64_t end) {
    return R"({"type":"selfDefine","range":[")" + std::to_string(start) + R"(",")" + std::to_string(end) +
           R"("]})";
}

// Wall-clock milliseconds since the Unix epoch, on the same scale as the range bounds, so they can
// bracket the CLI's own "now".
int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Uses EXPECT rather than ASSERT, so a parse failure prints the JSON and the test goes on with a
// default-built message.
template <typename Message>
Message parsed(const std::string& json) {
    Message message;
    EXPECT_TRUE(google::protobuf::util::JsonStringToMessage(json, &message).ok()) << json;
    return message;
}

// The time range of a recorded statistics, log or export request.
pb::Audit::TimeRange sentRange(const fake::RecordedCall& call) {
    // The prefix test `rfind(..., 0) == 0` sends every "AuditGet…" statistics call down this
    // branch, since those calls carry the TimeRange as their whole body. The log and export
    // requests nest the range inside a ListRequest.
    if (call.method.rfind("AuditGet", 0) == 0) return parsed<pb::Audit::TimeRange>(call.json);
    return parsed<pb::Audit::Log::ListRequest>(call.json).time_range();
}

TEST_F(AuditSinceUntilTest, StatisticsSendTheSpanTheyName) {
    struct Row {
        std::vector<std::string> flags;
        int64_t start, end;
    };
    // Each end value is derived from UTC midnight of 2026-12-01, which is kDec1 + 8h =
    // 1796083200000. For example, 08:30+02:00 is 06:30Z, giving 1796083200000 + 23400000 =
    // 1796106600000. A bare 13-digit value is taken as given.
    const Row rows[] = {
        // Dates are local midnight.
        {{"--since", "2026-12-01", "--until", "2026-12-02"}, kDec1, kDec2},
        // A local date and time; RFC 3339 times keep their own offset.
        {{"--since", "2026-12-01 08:30", "--until", "2026-12-01T18:00:00Z"}, 1796085000000, 1796148000000},
        {{"--since", "2026-12-01T08:30:00+02:00", "--until", "1796148000000"}, 1796106600000, 1796148000000},
        {{"--since", "2026-12-01T08:30:00.250Z", "--until", "2026-12-01T08:30:01Z"},
         1796113800250,
         1796113801000},
    };
    for (const Row& row : rows) {
        // Labels any failure with the --since value of its row.
        SCOPED_TRACE(row.flags[1]);
        std::vector<std::string> args = {"audit", "event-num"};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        // runCase checks the exit status, the stdout and the exact list of recorded calls
        // together.
        runCase({.args = args,
                 .replies = {{"AuditGetEventCount", fake::Reply::ok(R"({"event_num":"2"})")}},
                 .env = kUtcPlus8,
                 .out = kEventNumOut,
                 .calls = {{authCall("AuditGetEventCount", selfDefined(row.start, row.end))}}});
    }
}

TEST_F(AuditSinceUntilTest, LogAndExportSendTheSpan) {
    // The export body. The log body below reuses it: `substr(1)` drops the opening brace, so the
    // page fields can be spliced in front.
    const std::string request = R"({"user_types":["all"],"event_types":["all"],"risk_levels":["all"],
        "time_range":)" + selfDefined(1796106600000, 1796148000000) +
                                "}";
    const std::vector<std::string> span = {"--since", "2026-12-01T08:30:00+02:00", "--until",
                                           "2026-12-01T18:00:00Z"};
    std::vector<std::string> args = {"audit", "log"};
    args.insert(args.end(), span.begin(), span.end());
    // No TZ override is needed because both bounds carry explicit offsets.
    runCase({.args = args,
             .replies = {{"AuditListLogs", fake::Reply::ok()}},
             .out = kNoLogs,
             .calls = {{authCall("AuditListLogs", R"({"page":"1","page_size":"50",)" + request.substr(1))}}});
    // Reuses the same span flags, changing only the subcommand.
    args[1] = "export-log";
    // The export is expected to write audit_log.txt into the working directory. The message names
    // the canonical path, so symlinks in workDir() cannot make the strings differ.
    runCase({.args = args,
             .replies = {{"AuditExportLogs", fake::Reply::ok()}},
             .out = "Successfully exported log to file: " +
                    (std::filesystem::canonical(workDir()) / "audit_log.txt").string() + "\n",
             .calls = {{authCall("AuditExportLogs", request)}}});
}

// The template's oneWeek range is replaced by the day span. The template's username "tu" is still
// sent, and the template is fetched before the log list.
TEST_F(AuditSinceUntilTest, ASpanOverridesTheTemplatesLikeGivenTimes) {
    const std::string templates = R"({"templates":[{"audit_id":"T1","audit_name":"ops","username":"tu",
        "time_range":{"type":"oneWeek","range":["1761197787000","1761897787000"]}}]})";
    runCase({.args = {"audit", "log", "-i", "T1", "--since", "2026-12-01", "--until", "2026-12-02"},
             .replies = {{"AuditListTemplates", fake::Reply::ok(templates)},
                         {"AuditListLogs", fake::Reply::ok()}},
             .env = kUtcPlus8,
             .out = kNoLogs,
             .calls = {{authCall("AuditListTemplates"),
                        authCall("AuditListLogs", R"({"page":"1","page_size":"50","username":"tu",
                            "time_range":)" + selfDefined(kDec1, kDec2) +
                                                      "}")}}});
}

TEST_F(AuditSinceUntilTest, SinceAloneRunsUntilNow) {
    struct Row {
        std::vector<std::string> args;
        std::string method;
        std::optional<int64_t> start;  // when fixed
        // Only when start is nullopt is the width compared. A duration row must give an exact
        // difference, which shows that start and end come from one clock reading.
        int64_t width = 0;             // otherwise, end - start exactly
    };
    // The first start is local midnight at UTC+8: 2025-06-01T00:00Z is 1748736000000, and
    // 1748736000000 - 28800000 = 1748707200000. The 1d12h row is 36 h = 129600000 ms.
    const Row rows[] = {
        {{"audit", "export-log", "--since", "2025-06-01"}, "AuditExportLogs", 1748707200000},
        {{"audit", "log", "--since", "1761197787000"}, "AuditListLogs", 1761197787000},
        // A duration counts back from the same now that ends the span.
        {{"audit", "top-user", "--since", "1d12h"}, "AuditGetTopUsers", std::nullopt, 36 * 3600 * 1000},
        {{"audit", "time-trend", "--since", "90s"}, "AuditGetReportTimeTrend", std::nullopt, 90 * 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[1]);
        const int64_t before = nowMillis();
        // Uses run rather than runCase because the end bound depends on the clock. The single
        // recorded call is inspected by hand instead.
        const RunResult r =
            run({.args = row.args, .replies = {{row.method, fake::Reply::ok()}}, .env = kUtcPlus8});
        const int64_t after = nowMillis();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto calls = manager()->calls();
        ASSERT_EQ(calls.size(), 1u);
        const pb::Audit::TimeRange range = sentRange(calls[0]);
        EXPECT_EQ(range.type(), "selfDefine");
        // ASSERT stops the row before range(0) or range(1) is read from a short range.
        ASSERT_EQ(range.range_size(), 2);
        // The end must fall between the readings taken just before and just after the run.
        EXPECT_GE(range.range(1), before);
        EXPECT_LE(range.range(1), after);
        if (row.start) {
            EXPECT_EQ(range.range(0), *row.start);
        } else {
            EXPECT_EQ(range.range(1) - range.range(0), row.width);
        }
    }
}

// An empty calls vector asserts that the fake saw no request at all, so every refusal happens
// before anything is sent.
TEST_F(AuditSinceUntilTest, RefusalsComeBeforeAnyCall) {
    const std::string forms =
        "want a duration such as 2h or 7d, a date (2026-12-01), a local date and time (2026-12-01 08:30), an "
        "RFC 3339 time or a 13-digit millisecond timestamp";
    const std::string order = "start time must be earlier than end time";
    struct Row {
        std::vector<std::string> args;  // after "audit"
        std::string err;
    };
    // Escaping appears as \x0a for the newline and \x1b for ESC. The bounds 2001-09-09 and
    // 2286-11-20 are the moments of the smallest and largest 13-digit millisecond values.
    // "2026-12-01 00:00" equals its start, and equal bounds are refused. A 2200 start lies after
    // the implied end of now.
    const Row rows[] = {
        {{"event-num", "--until", "2026-12-02"}, "--until needs --since: a span needs its start"},
        // Any of the span flags, even typed at its default.
        {{"event-num", "--since", "2h", "-t", "oneWeek"}, "--since cannot be combined with --timespan"},
        {{"risk-level-distribution", "--since", "2h", "--timespan", "threeDay"},
         "--since cannot be combined with --timespan"},
        {{"log", "--since", "2h", "-s", "1761197787000"}, "--since cannot be combined with --start-time"},
        {{"export-log", "--until", "2026-12-02", "-e", "1761897787000"},
         "--until cannot be combined with --end-time"},
        // Values that are no moment, escaped to one line.
        {{"event-num", "--since", "yesterday"}, "invalid --since \"yesterday\": " + forms},
        {{"log", "--since", "2026-12-01", "--until", "2026-02-30"},
         "invalid --until \"2026-02-30\": " + forms},
        {{"export-log", "--since", ""}, "invalid --since \"\": " + forms},
        {{"event-trend", "--since", "2h\n\x1b[2J"}, "invalid --since \"2h\\x0a\\x1b[2J\": " + forms},
        {{"user-distribution", "--since", "99999999999999999999d"},
         "invalid --since \"99999999999999999999d\": " + forms},
        // Moments a 13-digit timestamp cannot carry.
        {{"event-num", "--since", "2000-01-01"},
         "invalid --since \"2000-01-01\": the time must lie between 2001-09-09 and 2286-11-20"},
        {{"log", "--since", "2026-12-01", "--until", "2300-01-01T00:00:00Z"},
         "invalid --until \"2300-01-01T00:00:00Z\": the time must lie between 2001-09-09 and 2286-11-20"},
        // A span must end after its start; the future never starts one.
        {{"event-distribution", "--since", "2026-12-02", "--until", "2026-12-01"}, order},
        {{"event-num", "--since", "2026-12-01", "--until", "2026-12-01 00:00"}, order},
        {{"log", "--since", "2200-01-01"}, order},
        // The template commands save a word and times, not moments.
        {{"create-template", "--name", "ab", "--since", "2h"}, "unknown flag: --since"},
        {{"update-template", "--id", "T1", "--until", "2h"}, "unknown flag: --until"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.err);
        std::vector<std::string> args = {"audit"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        // Every row runs under UTC+8, so date-only values resolve exactly as in the tests above.
        runCase({.args = args, .env = kUtcPlus8, .err = row.err, .calls = std::vector<Call>{}});
    }
}

}  // namespace
}  // namespace e2e
