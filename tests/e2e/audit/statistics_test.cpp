// The seven audit statistics commands: their one call with the period and
// what they print.
#include "cli_case.h"

namespace e2e {
namespace {

// Fixture with no members of its own; every case below goes through runCase, giving the command
// line, the canned replies per RPC method, and the expected stdout, stderr and calls.
class AuditStatisticsTest : public CliTest {};

// Request body expected when no -t is given: each statistics command falls back to the threeDay
// span, as the first event-num case shows.
const std::string kThreeDay = R"({"type":"threeDay"})";

// text followed by spaces up to width characters (ASCII only).
std::string cell(const std::string& text, size_t width) {
    // The width is counted in bytes, so a multi-byte glyph would be padded short; text must not be
    // longer than width, because the unsigned difference would wrap. Example: cell("DATE", 20) is
    // "DATE" followed by 16 spaces.
    return text + std::string(width - text.size(), ' ');
}

// The event-distribution table's header, and its line of six shares: the
// line ends in a tab, so its sixth share is padded too.
const std::string kEventHeader =
    "AUTHENTICATION  NETWORK MANAGEMENT  USER MANAGEMENT  SERVER MANAGEMENT  CONFIG MANAGEMENT  SERVER ACCESS\n"
    "--------------  ------------------  ---------------  -----------------  -----------------  -------------\n";
// Each column is its header label plus two spaces: AUTHENTICATION 14 gives 16, NETWORK MANAGEMENT
// 18 gives 20, USER MANAGEMENT 15 gives 17, and SERVER and CONFIG MANAGEMENT 17 each give 19. v
// must hold at least six entries, in header order.
std::string eventShares(const std::vector<std::string>& v) {
    return cell(v[0], 16) + cell(v[1], 20) + cell(v[2], 17) + cell(v[3], 19) + cell(v[4], 19) + v[5] + "  \n";
}
// Line printed for a part the reply leaves out, or whose six shares are all zero.
const std::string kEventZeros = eventShares({"0.00%", "0.00%", "0.00%", "0.00%", "0.00%", "0.00%"});

// The user-distribution table's header, and its line of five shares and their total.
const std::string kUserHeader =
    "NETWORK ADMIN  SERVICE ADMIN  REGULAR USER  TEMP USER  SYSTEM  TOTAL\n"
    "-------------  -------------  ------------  ---------  ------  -----\n";
// Widths follow the labels plus two (NETWORK ADMIN 13 gives 15, TEMP USER 9 gives 11, SYSTEM 6
// gives 8). Unlike the event line, the sixth value (TOTAL) ends the line with no padding.
std::string userShares(const std::vector<std::string>& v) {
    return cell(v[0], 15) + cell(v[1], 15) + cell(v[2], 14) + cell(v[3], 11) + cell(v[4], 8) + v[5] + "\n";
}

// Counts arrive as JSON strings and are printed as received. Any count that is absent prints as 0.
// The printed line keeps a space before its newline.
TEST_F(AuditStatisticsTest, EventNum) {
    // No -t, so the body is kThreeDay; the alarm count goes in the second slot.
    runCase({.args = {"audit", "event-num"},
             .replies = {{"AuditGetEventCount",
                          fake::Reply::ok(R"({"event_num":"1234","alarm_event_num":"56"})")}},
             .out = "event num = 1234, alarm event num = 56 \n",
             .calls = {{authCall("AuditGetEventCount", kThreeDay)}}});
    // An ok reply with no body leaves both counts absent, so both print 0; the -t word is passed
    // through verbatim as "type".
    runCase({.args = {"audit", "event-num", "-t", "oneMonth"},
             .replies = {{"AuditGetEventCount", fake::Reply::ok()}},
             .out = "event num = 0, alarm event num = 0 \n",
             .calls = {{authCall("AuditGetEventCount", R"({"type":"oneMonth"})")}}});
}

// Runs the same two checks on all seven commands. With -t selfDefine, the -s and -e values go out
// as a two-string "range" after "type". An error whose description holds a JSON errorMsg after
// "desc = " is printed as the command's own prefix, a colon, and that message.
TEST_F(AuditStatisticsTest, EveryCommandSendsThePeriodAndWrapsItsFailure) {
    struct Row {
        const char* command;
        const char* method;
        const char* failure;
    };
    // One row per command: the CLI word, the RPC method it must call, and the prefix it puts
    // before a server error.
    const Row rows[] = {
        {"event-num", "AuditGetEventCount", "failed to get audit event num"},
        {"event-trend", "AuditGetEventTrend", "failed to get audit event trend"},
        {"event-distribution", "AuditGetEventDistribution", "failed to get audit event distribution"},
        {"risk-level-distribution", "AuditGetRiskLevelDistribution",
         "failed to get audit risk level distribution"},
        {"user-distribution", "AuditGetUserDistribution", "failed to get audit user distribution"},
        {"top-user", "AuditGetTopUsers", "failed to get audit top users"},
        {"time-trend", "AuditGetReportTimeTrend", "failed to get audit time trend"},
    };
    for (const Row& row : rows) {
        // Tags any assertion failure with the command, since the loop repeats identical assertions
        // for each row.
        SCOPED_TRACE(row.command);
        // The INTERNAL status text is not printed whole; only the errorMsg value appears after the
        // prefix.
        runCase(
            {.args = {"audit", row.command, "-t", "selfDefine", "-s", "1761197787000", "-e", "1761897787000"},
             .replies = {{row.method, fake::Reply::error(grpc::StatusCode::INTERNAL,
                                                         R"(desc = {"errorMsg":"statistics unavailable"})")}},
             .err = std::string(row.failure) + ": statistics unavailable",
             .calls = {{authCall(row.method,
                                 R"({"type":"selfDefine","range":["1761197787000","1761897787000"]})")}}});
        // An unknown span is refused locally; the explicit empty call list expects that no request
        // reaches the server.
        runCase(
            {.args = {"audit", row.command, "-t", "lastWeek"},
             .err =
                 "invalid time span 'lastWeek'. Must be one of: 'threeDay', 'oneWeek', 'oneMonth', 'selfDefine'",
             .calls = std::vector<Call>{}});
    }
}

// Both trend commands read the same reply shape, "all" and "alarm" arrays of timestamp/value
// pairs, and differ only in their titles. A series that is absent prints just its header and rule.
TEST_F(AuditStatisticsTest, TrendTables) {
    // Only "all" is filled, so the alarm table of each command comes out empty.
    const std::string reply =
        R"({"all":[{"timestamp":"2025-10-21","value":"5"},{"timestamp":"2025-10-22","value":"12"}]})";
    // The DATE column is 20 wide here, and each value is printed as the string it was received as.
    const std::string allTable = cell("DATE", 20) + "VALUE\n" + cell("----", 20) + "-----\n" +
                                 cell("2025-10-21", 20) + "5\n" + cell("2025-10-22", 20) + "12\n";
    // Header and dashed rule only, used for the missing "alarm" series.
    const std::string emptyTable = cell("DATE", 20) + "VALUE\n" + cell("----", 20) + "-----\n";
    // With no -t the request carries the default threeDay span.
    runCase({.args = {"audit", "event-trend"},
             .replies = {{"AuditGetEventTrend", fake::Reply::ok(reply)}},
             .out = "\nAll event trends: \n\n" + allTable + "\nAlarm event trends: \n\n" + emptyTable,
             .calls = {{authCall("AuditGetEventTrend", kThreeDay)}}});
    // Same reply, same tables; only the headings read "time trends", and the -t oneWeek word goes
    // into the body.
    runCase({.args = {"audit", "time-trend", "-t", "oneWeek"},
             .replies = {{"AuditGetReportTimeTrend", fake::Reply::ok(reply)}},
             .out = "\nAll time trends: \n\n" + allTable + "\nAlarm time trends: \n\n" + emptyTable,
             .calls = {{authCall("AuditGetReportTimeTrend", R"({"type":"oneWeek"})")}}});

    // A timestamp of 25 characters widens its column to 29 for the whole table.
    runCase({.args = {"audit", "event-trend"},
             .replies = {{"AuditGetEventTrend", fake::Reply::ok(R"({"alarm":[
                 {"timestamp":"2025-10-21T00:00:00+08:00","value":"3"},{"timestamp":"10-22","value":"0"}]})")}},
             .out = "\nAll event trends: \n\n" + emptyTable + "\nAlarm event trends: \n\n" +
                    cell("DATE", 29) + "VALUE\n" + cell("----", 29) + "-----\n" +
                    cell("2025-10-21T00:00:00+08:00", 29) + "3\n" + cell("10-22", 29) + "0\n"});
}

TEST_F(AuditStatisticsTest, EventDistributionPrintsSharesAsReceived) {
    // Reply keys do not match the column labels one for one: service_management fills SERVER
    // MANAGEMENT, and service_access fills SERVER ACCESS.
    const std::string half = R"({"authentication":0.5,"network_management":0.5,"user_management":0.5,
        "service_management":0.5,"config_management":0.5,"service_access":0.5})";
    // The same line is expected for both parts, since both receive the same six halves.
    const auto fifties = eventShares({"50.00%", "50.00%", "50.00%", "50.00%", "50.00%", "50.00%"});
    // The body is built as {"all":half,"alarm":half}, so both tables are checked against one
    // input.
    runCase({.args = {"audit", "event-distribution"},
             .replies = {{"AuditGetEventDistribution",
                          fake::Reply::ok(R"({"all":)" + half + R"(,"alarm":)" + half + "}")}},
             .out = "\nAll Events Percentages: \n\n" + kEventHeader + fifties +
                    "\nAlarm Events Percentages: \n\n" + kEventHeader + fifties,
             .calls = {{authCall("AuditGetEventDistribution", kThreeDay)}}});
    // Single-precision arithmetic: 0.01425 * 100 is 1.42 in float (1.43 in
    // double), 0.02045 * 100 is 2.05 (2.04). An absent part counts as zeros.
    runCase({.args = {"audit", "event-distribution"},
             .replies = {{"AuditGetEventDistribution", fake::Reply::ok(R"({"all":{"authentication":0.01425,
                 "network_management":0.02045,"user_management":0.25,"service_access":1}})")}},
             .out = "\nAll Events Percentages: \n\n" + kEventHeader +
                    eventShares({"1.42%", "2.05%", "25.00%", "0.00%", "0.00%", "100.00%"}) +
                    "\nAlarm Events Percentages: \n\n" + kEventHeader + kEventZeros});
}

// When the rounded shares miss 100.00% by a rounding step, the difference is put on one level.
// Three shares of 0.33333334 round to 33.33 each, 99.99 in all, and HIGH prints 33.34. The last
// row, totalling 110%, prints exactly as received.
TEST_F(AuditStatisticsTest, RiskLevelDistribution) {
    struct Row {
        const char* reply;
        const char* line;
    };
    // Each row pairs a reply body with the single line it must produce. Levels that are absent
    // print 0.00%.
    const Row rows[] = {
        {R"({"high":0.33333334,"medium":0.33333334,"low":0.33333334})",
         "HIGH: 33.34%    MEDIUM: 33.33%    LOW: 33.33%    NORMAL: 0.00%"},
        {R"({"high":0.6666667,"medium":0.33333334})",
         "HIGH: 66.67%    MEDIUM: 33.33%    LOW: 0.00%    NORMAL: 0.00%"},
        {R"({"high":0.1,"medium":0.2,"low":0.3,"normal":0.4})",
         "HIGH: 10.00%    MEDIUM: 20.00%    LOW: 30.00%    NORMAL: 40.00%"},
        {R"({"high":0.25,"medium":0.25,"low":0.25,"normal":0.25})",
         "HIGH: 25.00%    MEDIUM: 25.00%    LOW: 25.00%    NORMAL: 25.00%"},
        // Nothing to adjust towards: no level is invented, none goes negative.
        {"{}", "HIGH: 0.00%    MEDIUM: 0.00%    LOW: 0.00%    NORMAL: 0.00%"},
        {R"({"high":0.5,"medium":0.5,"low":0.1})",
         "HIGH: 50.00%    MEDIUM: 50.00%    LOW: 10.00%    NORMAL: 0.00%"},
    };
    // Every row is a separate run with the default span; each level is printed as "NAME: x%", with
    // four spaces between levels.
    for (const Row& row : rows) {
        runCase({.args = {"audit", "risk-level-distribution"},
                 .replies = {{"AuditGetRiskLevelDistribution", fake::Reply::ok(row.reply)}},
                 .out = std::string("\nRisk Level Distribution Percentages:\n") + row.line + "\n",
                 .calls = {{authCall("AuditGetRiskLevelDistribution", kThreeDay)}}});
    }
}

// Each value is divided by the sum of its part, and TOTAL shows the share of that sum. Here 2, 1
// and 1 sum to 4, giving 50%, 25%, 25% and 100%. The alarm part sums to 0 and prints 0.00% in
// every cell, total included.
TEST_F(AuditStatisticsTest, UserDistributionIsNormalisedBySum) {
    // Expected line for a part that is absent or sums to zero.
    const auto zeros = userShares({"0.00%", "0.00%", "0.00%", "0.00%", "0.00%", "0.00%"});
    runCase({.args = {"audit", "user-distribution"},
             .replies = {{"AuditGetUserDistribution", fake::Reply::ok(R"({
                 "all":{"network_admin":2,"service_admin":1,"regular_user":1},
                 "alarm":{"network_admin":0,"system":0}})")}},
             .out = "\nAll Event User Distribution Percentages: \n\n" + kUserHeader +
                    userShares({"50.00%", "25.00%", "25.00%", "0.00%", "0.00%", "100.00%"}) +
                    "\nAlarm Event User Distribution Percentages: \n\n" + kUserHeader + zeros,
             .calls = {{authCall("AuditGetUserDistribution", kThreeDay)}}});
    // short_term_user fills TEMP USER. Here 0.1 and 0.3 sum to 0.4, giving 25% and 75%. The absent
    // "all" part prints all zeros.
    runCase({.args = {"audit", "user-distribution"},
             .replies = {{"AuditGetUserDistribution",
                          fake::Reply::ok(R"({"alarm":{"short_term_user":0.1,"system":0.3}})")}},
             .out = "\nAll Event User Distribution Percentages: \n\n" + kUserHeader + zeros +
                    "\nAlarm Event User Distribution Percentages: \n\n" + kUserHeader +
                    userShares({"0.00%", "0.00%", "0.00%", "25.00%", "75.00%", "100.00%"})});
}

// Rows are sorted by value, largest first, whatever order the reply uses, and no row is dropped
// despite the "Top 10" title. The USERNAME column widens to the longest name plus two: 13
// characters give 15.
TEST_F(AuditStatisticsTest, TopUsersLargestFirstAndAllOfThem) {
    // Header used when every name fits in the label's 8 columns, making the column 10 wide.
    const std::string header = "USERNAME  EVENT NUM\n--------  ----------\n";
    // The reply lists values 3, 9, 5, 4; the output must read 9, 5, 4, 3.
    runCase({.args = {"audit", "top-user", "-t", "oneWeek"},
             .replies = {{"AuditGetTopUsers", fake::Reply::ok(R"({"alarms":[
                 {"audit_name":"bob","value":"3"},{"audit_name":"alice","value":"9"},
                 {"audit_name":"carol","value":"5"},{"audit_name":"administrator","value":"4"}]})")}},
             .out = "\nTop 10 Users by Alerts: \n\n"
                    "USERNAME       EVENT NUM\n"
                    "--------       ----------\n"
                    "alice          9\n"
                    "carol          5\n"
                    "administrator  4\n"
                    "bob            3\n",
             .calls = {{authCall("AuditGetTopUsers", R"({"type":"oneWeek"})")}}});
    // An ok reply with no "alarms" prints the title and header with no rows.
    runCase({.args = {"audit", "top-user"},
             .replies = {{"AuditGetTopUsers", fake::Reply::ok()}},
             .out = "\nTop 10 Users by Alerts: \n\n" + header});

    // Twelve users: none is left out.
    std::string alarms, rows;
    // Builds the reply and the expected rows in the same descending order, from 12 down to 1.
    // Sorting the values as text would put "9" above "12", so the check shows they are compared as
    // numbers. Names u1 to u12 fit in 8 columns.
    for (int i = 12; i >= 1; --i) {
        const std::string n = std::to_string(i);
        // A comma goes before every item except the first, so the list stays valid JSON.
        alarms += std::string(alarms.empty() ? "" : ",") + R"({"audit_name":"u)" + n + R"(","value":")" + n +
                  R"("})";
        // Each row is the name padded to the 10-column USERNAME width, then the value.
        rows += cell("u" + n, 10) + n + "\n";
    }
    // The reply wraps the twelve items in an "alarms" array, the key this command reads.
    runCase({.args = {"audit", "top-user"},
             .replies = {{"AuditGetTopUsers", fake::Reply::ok(R"({"alarms":[)" + alarms + "]}")}},
             .out = "\nTop 10 Users by Alerts: \n\n" + header + rows});
}

// Unlike create-template, the statistics commands do not refuse -s/-e without -t selfDefine. They
// print a notice on stdout, then send the times anyway, as a "range" beside the default threeDay
// type.
TEST_F(AuditStatisticsTest, ExplicitTimesWithoutSelfDefine) {
    // The notice is part of the expected stdout, not stderr, and it precedes the command's own
    // output.
    const std::string notice =
        "You've set a start time and end time, but did NOT set a timespan\n"
        "\t\t\t\tPlease set timespan to 'selfDefine' or the start/end time will be ignored.\n";
    // The notice, then the output; the times still go out with the word.
    runCase({.args = {"audit", "event-num", "-s", "1761197787000", "-e", "1761897787000"},
             .replies = {{"AuditGetEventCount", fake::Reply::ok(R"({"event_num":"2"})")}},
             .out = notice + "event num = 2, alarm event num = 0 \n",
             .calls = {{authCall("AuditGetEventCount",
                                 R"({"type":"threeDay","range":["1761197787000","1761897787000"]})")}}});
    // The notice stays when the call then fails.
    runCase({.args = {"audit", "top-user", "-t", "oneMonth", "-s", "1761197787000", "-e", "1761897787000"},
             .replies = {{"AuditGetTopUsers", fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "down")}},
             .out = notice,
             .err = "failed to get audit top users: down"});
    // A single time is accepted silently and no range is sent.
    runCase({.args = {"audit", "event-num", "-s", "1761197787000"},
             .replies = {{"AuditGetEventCount", fake::Reply::ok()}},
             .out = "event num = 0, alarm event num = 0 \n",
             .calls = {{authCall("AuditGetEventCount", kThreeDay)}}});
}

// --chart: the same tables with a bar after each row, the largest value
// filling what the row leaves of the terminal's width (80 columns when
// standard output is no terminal, else $COLUMNS), and a sparkline under
// each trend.
std::string blocks(size_t n) {
    // Builds a bar of n full-block glyphs. Each glyph is several bytes in UTF-8, so bars are made
    // here instead of with cell(), which counts bytes.
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "█";
    return out;
}

// The bars under an event distribution whose shares are all zero: none.
const std::string kFlatEventBars =
    "\n" + cell("AUTHENTICATION", 20) + "0.00%\n" + cell("NETWORK MANAGEMENT", 20) + "0.00%\n" +
    cell("USER MANAGEMENT", 20) + "0.00%\n" + cell("SERVER MANAGEMENT", 20) + "0.00%\n" +
    cell("CONFIG MANAGEMENT", 20) + "0.00%\n" + cell("SERVER ACCESS", 20) + "0.00%\n";

// With no COLUMNS set, the width is 80. DATE and VALUE take 20 each, which leaves 40 for the bars,
// scaled to the series maximum: 8 fills 40, and 2 gets 2/8 of 40, which is 10. A zero value draws
// no bar and is not padded. The sparkline has one glyph per point, then the maximum and where it
// falls.
TEST_F(AuditStatisticsTest, TrendChartsDrawBarsAndASparkline) {
    // The default 20-column trend header, shared by every table in this test.
    const std::string header = cell("DATE", 20) + "VALUE\n" + cell("----", 20) + "-----\n";
    // Rows of 40 columns leave 40 for the bars.
    runCase({.args = {"audit", "event-trend", "--chart"},
             .replies = {{"AuditGetEventTrend", fake::Reply::ok(R"({"all":[{"timestamp":"10-21","value":"2"},
                 {"timestamp":"10-22","value":"8"},{"timestamp":"10-23","value":"0"}]})")}},
             .out = "\nAll event trends: \n\n" + header + cell("10-21", 20) + cell("2", 20) + blocks(10) +
                    "\n" + cell("10-22", 20) + cell("8", 20) + blocks(40) + "\n" + cell("10-23", 20) +
                    "0\n"
                    "\n▃█▁  max 8 at 10-22\n"
                    "\nAlarm event trends: \n\n" +
                    header,
             .calls = {{authCall("AuditGetEventTrend", kThreeDay)}}});
    // An all-zero series draws no bar and a flat line.
    runCase({.args = {"audit", "time-trend", "--chart"},
             .replies = {{"AuditGetReportTimeTrend",
                          fake::Reply::ok(R"({"alarm":[{"timestamp":"01:00","value":"0"},
                 {"timestamp":"02:00","value":"0"}]})")}},
             .out = "\nAll time trends: \n\n" + header + "\nAlarm time trends: \n\n" + header +
                    cell("01:00", 20) + "0\n" + cell("02:00", 20) + "0\n" + "\n▁▁  max 0\n"});
}

// COLUMNS is set to 40. The value column is the widest value plus two (4), not the width of the
// EVENT NUM label, so rows take 10 + 4 = 14. For the value 1, 26/30 of a block is about 0.87,
// drawn as the seven-eighths glyph.
TEST_F(AuditStatisticsTest, TopUserChartFitsTheWidth) {
    // Rows of 14 columns leave 26 of 40: 30 fills them, 15 half, 1 seven eighths of one.
    runCase({.args = {"audit", "top-user", "--chart"},
             .replies = {{"AuditGetTopUsers", fake::Reply::ok(R"({"alarms":[
                 {"audit_name":"bob","value":"15"},{"audit_name":"alice","value":"30"},
                 {"audit_name":"carol","value":"1"}]})")}},
             .env = {{"COLUMNS", "40"}},
             .out = "\nTop 10 Users by Alerts: \n\n"
                    "USERNAME  EVENT NUM\n--------  ----------\n"
                    "alice     30  " +
                    blocks(26) +
                    "\n"
                    "bob       15  " +
                    blocks(13) +
                    "\n"
                    "carol     1   ▉\n"});
}

// After each table comes one bar row per share: the label padded to 20 and the share to 8, leaving
// 52 of 80 columns. Bars scale to the largest share, not to 100%: 50% fills 52, and 25% gets 26.
// Zero shares print unpadded with no bar.
TEST_F(AuditStatisticsTest, DistributionChartsAddABarPerShare) {
    // The table line stays as received; only the bar rows are added after it.
    const std::string shares = eventShares({"50.00%", "25.00%", "0.00%", "0.00%", "0.00%", "0.00%"});
    // Label and share take 28 columns of 80; the alarm shares are all zero.
    const std::string bars = "\n" + cell("AUTHENTICATION", 20) + cell("50.00%", 8) + blocks(52) + "\n" +
                             cell("NETWORK MANAGEMENT", 20) + cell("25.00%", 8) + blocks(26) + "\n" +
                             cell("USER MANAGEMENT", 20) + "0.00%\n" + cell("SERVER MANAGEMENT", 20) +
                             "0.00%\n" + cell("CONFIG MANAGEMENT", 20) + "0.00%\n" +
                             cell("SERVER ACCESS", 20) + "0.00%\n";
    // With "alarm" absent, its table is the zero line followed by kFlatEventBars.
    runCase({.args = {"audit", "event-distribution", "--chart"},
             .replies = {{"AuditGetEventDistribution",
                          fake::Reply::ok(R"({"all":{"authentication":0.5,"network_management":0.25}})")}},
             .out = "\nAll Events Percentages: \n\n" + kEventHeader + shares + bars +
                    "\nAlarm Events Percentages: \n\n" + kEventHeader + kEventZeros + kFlatEventBars});
}

// The JSON mapping lets a Manager send "NaN" and "Infinity" for a share; no
// figure is made of them.
TEST_F(AuditStatisticsTest, SharesThatAreNoNumberPrintNa) {
    // The bars leave out the shares that are no number and scale to the others.
    const std::string bars = "\n" + cell("AUTHENTICATION", 20) + "n/a\n" + cell("NETWORK MANAGEMENT", 20) +
                             cell("50.00%", 8) + blocks(52) + "\n" + cell("USER MANAGEMENT", 20) + "n/a\n" +
                             cell("SERVER MANAGEMENT", 20) + "0.00%\n" + cell("CONFIG MANAGEMENT", 20) +
                             "0.00%\n" + cell("SERVER ACCESS", 20) + "0.00%\n";
    // Reused below by the --json run. That run echoes the strings "Infinity" and "NaN" unchanged,
    // fills the missing event keys with 0, and prints "alarm" as null.
    const std::string oddEvents =
        R"({"all":{"authentication":"Infinity","network_management":0.5,"user_management":"NaN"}})";
    // Each named case is run on its own. NaN, Infinity and -Infinity each print n/a, and the other
    // shares are unaffected. In the chart, only the finite 50% sets the scale, so it fills 52. In
    // risk levels, the other levels are not adjusted to make up for the n/a.
    runCases({
        {"event distribution",
         {.args = {"audit", "event-distribution"},
          .replies = {{"AuditGetEventDistribution",
                       fake::Reply::ok(R"({"alarm":{"authentication":"NaN","network_management":"Infinity",
                           "user_management":"-Infinity","service_access":0.5}})")}},
          .out = "\nAll Events Percentages: \n\n" + kEventHeader + kEventZeros +
                 "\nAlarm Events Percentages: \n\n" + kEventHeader +
                 eventShares({"n/a", "n/a", "n/a", "0.00%", "0.00%", "50.00%"})}},
        {"event distribution chart",
         {.args = {"audit", "event-distribution", "--chart"},
          .replies = {{"AuditGetEventDistribution", fake::Reply::ok(oddEvents)}},
          .out = "\nAll Events Percentages: \n\n" + kEventHeader +
                 eventShares({"n/a", "50.00%", "n/a", "0.00%", "0.00%", "0.00%"}) + bars +
                 "\nAlarm Events Percentages: \n\n" + kEventHeader + kEventZeros + kFlatEventBars}},
        {"risk levels: not a number",
         {.args = {"audit", "risk-level-distribution"},
          .replies = {{"AuditGetRiskLevelDistribution",
                       fake::Reply::ok(R"({"high":"NaN","medium":0.5,"low":0.5})")}},
          .out = "\nRisk Level Distribution Percentages:\n"
                 "HIGH: n/a    MEDIUM: 50.00%    LOW: 50.00%    NORMAL: 0.00%\n"}},
        {"risk levels: infinite",
         {.args = {"audit", "risk-level-distribution"},
          .replies = {{"AuditGetRiskLevelDistribution",
                       fake::Reply::ok(R"({"high":0.25,"normal":"Infinity"})")}},
          .out = "\nRisk Level Distribution Percentages:\n"
                 "HIGH: 25.00%    MEDIUM: 0.00%    LOW: 0.00%    NORMAL: n/a\n"}},
        // An infinite share leaves the others at 0 of infinity; one that is
        // no number leaves the sum, so every share, unknown.
        {"user distribution",
         {.args = {"audit", "user-distribution"},
          .replies = {{"AuditGetUserDistribution",
                       fake::Reply::ok(R"({"all":{"network_admin":"Infinity","service_admin":1},
                           "alarm":{"regular_user":1,"system":"NaN"}})")}},
          .out = "\nAll Event User Distribution Percentages: \n\n" + kUserHeader +
                 userShares({"n/a", "0.00%", "0.00%", "0.00%", "0.00%", "n/a"}) +
                 "\nAlarm Event User Distribution Percentages: \n\n" + kUserHeader +
                 userShares({"n/a", "n/a", "n/a", "n/a", "n/a", "n/a"})}},
    });
    // The Manager's figures stay as they are for scripts.
    runCase({.args = {"audit", "event-distribution", "--json"},
             .replies = {{"AuditGetEventDistribution", fake::Reply::ok(oddEvents)}},
             .out = R"({"all":{"authentication":"Infinity","network_management":0.5,"user_management":"NaN",)"
                    R"("service_management":0,"config_management":0,"service_access":0},"alarm":null})"
                    "\n"});
}

// Both refusals happen before any request is sent. event-num has no --chart flag at all, so the
// flag parser reports it as unknown.
TEST_F(AuditStatisticsTest, ChartIsRefusedWithJsonAndAbsentFromEventNum) {
    // The flag conflict is checked even though user-distribution supports each flag on its own.
    runCase({.args = {"audit", "user-distribution", "--chart", "--json"},
             .err = "--chart and --json cannot be used together",
             .calls = std::vector<Call>{}});
    // The message comes from flag parsing, not from the command's own checks.
    runCase({.args = {"audit", "event-num", "--chart"},
             .err = "unknown flag: --chart",
             .calls = std::vector<Call>{}});
}

}  // namespace
}  // namespace e2e
