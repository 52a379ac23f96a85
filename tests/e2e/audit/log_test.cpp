// audit log and audit export-log: requests from flags or a template, the
// listing's blocks and page arithmetic, the export file.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_case.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Fixture for the audit log and export tests: it fixes the time zone before the base setup runs,
// and gives the export file's default path and its bytes.
class AuditLogTest : public CliTest {
protected:
    // Log times are shown in local time: UTC+8, no zone database needed.
    void SetUp() override {
        ::setenv("TZ", "CST-8", 1);
        CliTest::SetUp();
    }

    // The success line shows the resolved absolute path, so the expected path is resolved the same
    // way. fs::canonical throws if the work directory is gone.
    std::string exportPath() { return (fs::canonical(workDir()) / "audit_log.txt").string(); }
    // Read in binary mode so bytes such as 00 FF 0A come back unchanged. If the file cannot be
    // opened, nothing is inserted and an empty string comes back.
    std::string exported() {
        std::ifstream in(exportPath(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The request that a bare "audit log" sends: page 1 of 50, every filter list ["all"], and a
// threeDay span without a range.
const std::string kDefaultRequest =
    R"({"page":"1","page_size":"50","user_types":["all"],"event_types":["all"],
    "risk_levels":["all"],"time_range":{"type":"threeDay"}})";
// Opens each entry block: 50 dashes and a line feed.
const std::string kRule = std::string(50, '-') + "\n";

// The frame around the blocks of a listing.
std::string listing(const std::string& totals, const std::string& blocks, const std::string& pageLine) {
    // A leading blank line, the totals line and a blank line, then the blocks, a blank line and
    // the page line. For example, totals "2 (Showing: 2)" and page line "1 of 1 (Page Size: 50)".
    return "\nTotal Logs: " + totals + "\n\n" + blocks + "\nPage " + pageLine + "\n";
}

// A minimal entry and its block; the log time is always "-".
std::string entryJson(const std::string& id) { return R"({"id":")" + id + R"(","log_time":"-"})"; }
// Pairs with entryJson: every label is printed even though the reply held only the id and a "-"
// log time.
std::string entryBlock(const std::string& id) {
    return kRule + "ID: " + id +
           "\nDEVICE:  | VIRTUAL IP: \nUSERNAME:  | USER TYPE: \nOPERATION:  | OBJECT: \n"
           "EVENT TYPE:  | RISK LEVEL: \nOPERATION RESULT: \nOVERVIEW: \nDETAIL: \nLOG TIME: -\n";
}

// A fully filled entry: list fields are joined with commas and no spaces, and the log time loses
// its milliseconds and moves eight hours ahead, from 05:36:27.123Z to 13:36:27. Exactly one
// authenticated AuditListLogs call, with the default request, is expected.
TEST_F(AuditLogTest, PrintsEachEntryAsABlock) {
    runCase(
        {.args = {"audit", "log"},
         .replies = {{"AuditListLogs", fake::Reply::ok(R"({"total":"2","page":"1","page_size":"50","logs":[
                 {"id":"L1","username":"alice","operation":"login","object":"portal","device":"laptop",
                  "user_types":["networkAdmin","regularUser"],"event_types":["authentication"],
                  "risk_levels":["high","mid"],"operation_result":"success","overview":"signed in",
                  "detail":"from 10.0.0.2","log_time":"2025-10-23T05:36:27.123Z","virtual_ip":"10.8.0.5"},
                 {"id":"L2","log_time":"2025-10-23T05:36:27Z"}]})")}},
         .out = listing("2 (Showing: 2)",
                        kRule +
                            "ID: L1\nDEVICE: laptop | VIRTUAL IP: 10.8.0.5\n"
                            "USERNAME: alice | USER TYPE: networkAdmin,regularUser\n"
                            "OPERATION: login | OBJECT: portal\n"
                            "EVENT TYPE: authentication | RISK LEVEL: high,mid\n"
                            "OPERATION RESULT: success\nOVERVIEW: signed in\nDETAIL: from 10.0.0.2\n"
                            "LOG TIME: 2025-10-23 13:36:27\n" +
                            // Empty lists print nothing after their labels.
                            kRule +
                            "ID: L2\nDEVICE:  | VIRTUAL IP: \nUSERNAME:  | USER TYPE: \n"
                            "OPERATION:  | OBJECT: \nEVENT TYPE:  | RISK LEVEL: \nOPERATION RESULT: \n"
                            "OVERVIEW: \nDETAIL: \nLOG TIME: 2025-10-23 13:36:27\n",
                        "1 of 1 (Page Size: 50)"),
         .calls = {{authCall("AuditListLogs", kDefaultRequest)}}});
}

// Anyone who reaches the Manager controls text it copies into an entry (a
// refused request's field, a device name): with its line feeds kept, it
// would print a complete-looking entry of its own under the real one.
TEST_F(AuditLogTest, EveryFieldStaysOnItsOneLine) {
    // Manager-controlled text shaped like further entry lines: line feeds and a tab that would
    // start a fake entry under the real one.
    const std::string forged =
        "refused\nID: 8\nUSERNAME: kovaadmin | USER TYPE: networkAdmin\n"
        "OPERATION: delete user | OBJECT: bob\nOPERATION RESULT: success\n\tLOG TIME: -";
    // The expected printing: each line feed becomes the four characters \x0a and the tab becomes
    // \x09 (a raw string, so the backslashes are literal). Every other character is left as sent.
    const std::string shown =
        R"(refused\x0aID: 8\x0aUSERNAME: kovaadmin | USER TYPE: networkAdmin\x0a)"
        R"(OPERATION: delete user | OBJECT: bob\x0aOPERATION RESULT: success\x0a\x09LOG TIME: -)";
    // Built with nlohmann::json so that dump() escapes the control characters and the reply stays
    // valid JSON.
    const nlohmann::json reply = {
        {"total", "1"}, {"logs", {{{"id", "7"}, {"device", forged}, {"detail", forged}, {"log_time", "-"}}}}};
    runCase({.args = {"audit", "log"},
             .replies = {{"AuditListLogs", fake::Reply::ok(reply.dump())}},
             .out = listing("1 (Showing: 1)",
                            kRule + "ID: 7\nDEVICE: " + shown +
                                " | VIRTUAL IP: \nUSERNAME:  | USER TYPE: \nOPERATION:  | OBJECT: \n"
                                "EVENT TYPE:  | RISK LEVEL: \nOPERATION RESULT: \nOVERVIEW: \nDETAIL: " +
                                shown + "\nLOG TIME: -\n",
                            "1 of 1 (Page Size: 50)")});
    // For scripts, the Manager's text as it is.
    const RunResult json = run(
        {.args = {"audit", "log", "--json"}, .replies = {{"AuditListLogs", fake::Reply::ok(reply.dump())}}});
    // The JSON output keeps the field byte for byte, with its raw line feeds, because a JSON
    // parser restores them.
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(json.out)["logs"][0]["detail"], forged);
}

// Only the form date, T, time, optional fraction and Z is converted to local time. Any other form
// is printed as sent, at most losing a fraction, and an empty time prints empty.
TEST_F(AuditLogTest, LogTimes) {
    struct Row {
        const char* logTime;
        const char* shown;
    };
    // Row two crosses a year boundary: 2025-12-31 16:00Z plus eight hours is 2026-01-01 00:00:00.
    // Row five keeps its space and Z and drops only ".123".
    const Row rows[] = {
        {"2025-10-23T05:36:27.5Z", "2025-10-23 13:36:27"},
        {"2025-12-31T16:00:00Z", "2026-01-01 00:00:00"},
        {"2025-10-23 05:36:27Z", "2025-10-23 05:36:27Z"},
        {"2025-10-23T05:36:27+08:00", "2025-10-23T05:36:27+08:00"},
        {"2025-10-23 05:36:27.123Z", "2025-10-23 05:36:27Z"},
        {"", ""},
    };
    // Each row is its own run with a single entry, so one bad row shows up alone.
    for (const Row& row : rows) {
        runCase(
            {.args = {"audit", "log"},
             .replies = {{"AuditListLogs",
                          fake::Reply::ok(std::string(R"({"total":"1","logs":[{"id":"L","log_time":")") +
                                          row.logTime + R"("}]})")}},
             .out = listing("1 (Showing: 1)",
                            kRule +
                                "ID: L\nDEVICE:  | VIRTUAL IP: \nUSERNAME:  | USER TYPE: \n"
                                "OPERATION:  | OBJECT: \nEVENT TYPE:  | RISK LEVEL: \nOPERATION RESULT: \n"
                                "OVERVIEW: \nDETAIL: \nLOG TIME: " +
                                row.shown + "\n",
                            "1 of 1 (Page Size: 50)")});
    }
}

// Pages are the total divided by the page size, rounded up. For example, 120 entries in pages of
// 50 make 3 pages, so page 3 is shown and page 4 is refused. The same 120 in pages of 100 make 2.
TEST_F(AuditLogTest, PageArithmetic) {
    struct Row {
        std::vector<std::string> args;
        std::string reply;
        std::string out;
        std::string err;
    };
    // Printed in place of the blocks whenever a reply carries no entries. "Showing" then counts 0.
    const std::string noLogs = "No logs available under current filter.\n";
    // In the two "more entries than the total" rows, two entries against a total of 1 with page
    // size 1 give 2 pages. So page 2 is accepted and page 3 is out of range.
    const Row rows[] = {
        {{"--page", "3"},
         R"({"total":"120","logs":[)" + entryJson("a") + "]}",
         listing("120 (Showing: 1)", entryBlock("a"), "3 of 3 (Page Size: 50)"),
         ""},
        {{"--page", "4"},
         R"({"total":"120"})",
         "",
         "page number 4 is out of range. Total pages: 3 (Total logs: 120, Page size: 50)"},
        {{"--page", "2", "--page-size", "100"},
         R"({"total":"120"})",
         listing("120 (Showing: 0)", noLogs, "2 of 2 (Page Size: 100)"),
         ""},
        // Nothing matched: every page is accepted, the count of pages is 0.
        {{}, R"({"total":"0","page":"0"})", listing("0 (Showing: 0)", noLogs, "1 of 0 (Page Size: 50)"), ""},
        {{"--page", "7"},
         R"({"total":"0","page":"0"})",
         listing("0 (Showing: 0)", noLogs, "7 of 0 (Page Size: 50)"),
         ""},
        // More entries than the total: the entries count, for the pages too.
        {{"--page", "2", "--page-size", "1"},
         R"({"total":"1","logs":[)" + entryJson("a") + "," + entryJson("b") + "]}",
         listing("2 (Showing: 2)", entryBlock("a") + entryBlock("b"), "2 of 2 (Page Size: 1)"),
         ""},
        {{"--page", "3", "--page-size", "1"},
         R"({"total":"1","logs":[)" + entryJson("a") + "," + entryJson("b") + "]}",
         "",
         "page number 3 is out of range. Total pages: 2 (Total logs: 2, Page size: 1)"},
        // The Manager's own page number wins over the requested one.
        {{"--page", "2"},
         R"({"total":"120","page":"5"})",
         listing("120 (Showing: 0)", noLogs, "5 of 3 (Page Size: 50)"),
         ""},
    };
    // Every row runs as "audit log" plus its flags; only output and error text are checked.
    for (const Row& row : rows) {
        std::vector<std::string> args = {"audit", "log"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        runCase({.args = args,
                 .replies = {{"AuditListLogs", fake::Reply::ok(row.reply)}},
                 .out = row.out,
                 .err = row.err});
    }
}

// Comma lists are split without trimming, so " regularUser" keeps its space, and the empty pieces
// of "all,high,,low" are dropped. An empty --event-type sends an empty list, and the selfDefine
// start and end go into the range in that order. The empty reply prints "2 of 0" because the
// requested page is echoed when the Manager gives none.
TEST_F(AuditLogTest, RequestFromFlags) {
    runCase({.args = {"audit",        "log",
                      "--page",       "2",
                      "--page-size",  "10",
                      "--username",   "alice",
                      "--device",     "pc-1",
                      "--virtual-ip", "10.8.0.5",
                      "--user-type",  "networkAdmin, regularUser",
                      "--event-type", "",
                      "--risk-level", "all,high,,low",
                      "-t",           "selfDefine",
                      "-s",           "1761197787000",
                      "-e",           "1761897787000"},
             .replies = {{"AuditListLogs", fake::Reply::ok()}},
             .out = listing("0 (Showing: 0)", "No logs available under current filter.\n",
                            "2 of 0 (Page Size: 10)"),
             // Pieces keep their spaces; empty ones are dropped.
             .calls = {{authCall("AuditListLogs",
                                 R"({"page":"2","page_size":"10","username":"alice","device":"pc-1",
                 "virtual_ip":"10.8.0.5","user_types":["networkAdmin"," regularUser"],"event_types":[],
                 "risk_levels":["all","high","low"],
                 "time_range":{"type":"selfDefine","range":["1761197787000","1761897787000"]}})")}}});
}

// Each bad argument is reported while no token file exists. Only the last row, whose arguments are
// valid, gets as far as the sign-in check.
TEST_F(AuditLogTest, LocalChecksComeBeforeTheTokenFile) {
    struct Row {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // The interval rows show an upper bound of one day: "1d1s" and "16000w" are refused with the
    // same message.
    const Row rows[] = {
        {{"log", "--page", "0", "-t", "nope"}, "", "page number must be >= 1, got 0"},
        {{"log", "--page-size", "0"}, "", "page size must be >= 1, got 0"},
        {{"log", "-t", "selfDefine", "-s", "1761197787000"},
         "",
         "time span is self-define. Must set start & end time (13-digit millisecond timestamp)"},
        {{"export-log", "--user-type", "RegularUser"},
         "",
         "invalid user type 'RegularUser'. Must be one of: 'networkAdmin', 'serviceAdmin', 'shortTermUser', "
         "'regularUser'"},
        // The notice is printed before the filter words are checked.
        {{"log", "-s", "1761197787000", "-e", "1761897787000", "--risk-level", "medium"},
         "You've set a start time and end time, but did NOT set a timespan\n"
         "\t\t\t\tPlease set timespan to 'selfDefine' or the start/end time will be ignored.\n",
         "invalid risk level 'medium'. Must be one of:'high', 'mid', 'low', 'normal'"},
        {{"export-log", "--event-type", "all,login"},
         "",
         "invalid event type 'login'. Must be one of:'authentication', 'networkManagement', 'userManagement', "
         "'serviceManagement', 'configManagement', 'serviceAccess'"},
        // Longer waits are no follow, and the clock cannot count them all.
        {{"log", "-f", "--interval", "1d1s"},
         "",
         R"(invalid --interval "1d1s": want a duration of at most 1d, such as 2s or 1m)"},
        {{"log", "-f", "--interval", "16000w"},
         "",
         R"(invalid --interval "16000w": want a duration of at most 1d, such as 2s or 1m)"},
        {{"log"}, "", "please login to your admin account first"},
    };
    // An empty list of expected calls: every row must end before the Manager is called.
    for (const Row& row : rows) {
        std::vector<std::string> args = {"audit"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        runCase({.args = args,
                 .tokens = std::nullopt,
                 .out = row.out,
                 .err = row.err,
                 .calls = std::vector<Call>{}});
    }
}

// The list error takes the errorReason out of the status text's JSON. The export error, with plain
// text, shows that text as it is.
TEST_F(AuditLogTest, CallFailures) {
    runCase({.args = {"audit", "log"},
             .replies = {{"AuditListLogs", fake::Reply::error(grpc::StatusCode::INTERNAL,
                                                              R"(desc = {"errorReason":"database busy"})")}},
             .err = "failed to get audit log details: database busy"});
    runCase(
        {.args = {"audit", "export-log"},
         .replies = {{"AuditExportLogs", fake::Reply::error(grpc::StatusCode::INTERNAL, "export failed")}},
         .err = "failed to get audit log details: export failed"});
    // A failed export leaves no file behind.
    EXPECT_FALSE(fs::exists(workDir() / "audit_log.txt"));
}

// T0 comes before T1 so that a lookup has to match the id rather than take the first template. T2
// has no filters at all, and T3 has an empty span type and a three-value range.
const std::string kTemplates = R"({"templates":[
    {"audit_id":"T0","audit_name":"other","username":"zed"},
    {"audit_id":"T1","audit_name":"ops","username":"tu","user_types":["networkAdmin"],
     "event_types":["authentication","userManagement"],"risk_levels":["high"],
     "time_range":{"type":"oneWeek","range":["1761197787000","1761897787000"]}},
    {"audit_id":"T2","audit_name":"bare"},
    {"audit_id":"T3","audit_name":"odd","time_range":{"type":"","range":["1","2","3"]}}]})";

// A flag left at its default, even when typed out, yields to the template. Any other value
// replaces the template's field, and a list is replaced whole.
TEST_F(AuditLogTest, TemplateFiltersMergeWithFlags) {
    struct Row {
        std::vector<std::string> flags;
        std::string request;
    };
    const Row rows[] = {
        // Defaults, even when typed out, take the template's values.
        {{"-i", "T1", "-t", "threeDay", "--user-type", "all"},
         R"({"username":"tu","user_types":["networkAdmin"],"event_types":["authentication","userManagement"],
             "risk_levels":["high"],"time_range":{"type":"oneWeek","range":["1761197787000","1761897787000"]}})"},
        // Other texts replace a list whole; a user name and a word of its own win.
        {{"-i", "T1", "--username", "me", "--device", "pc", "--virtual-ip", "10.8.0.9", "--user-type",
          "regularUser", "--risk-level", "low,,mid", "-t", "oneMonth"},
         R"({"username":"me","device":"pc","virtual_ip":"10.8.0.9","user_types":["regularUser"],
             "event_types":["authentication","userManagement"],"risk_levels":["low","mid"],
             "time_range":{"type":"oneMonth","range":["1761197787000","1761897787000"]}})"},
        {{"-i", "T1", "--event-type", ""},
         R"({"username":"tu","user_types":["networkAdmin"],"event_types":[],"risk_levels":["high"],
             "time_range":{"type":"oneWeek","range":["1761197787000","1761897787000"]}})"},
        {{"--template-id", "T1", "-t", "selfDefine", "-s", "1761000000000", "-e", "1761100000000"},
         R"({"username":"tu","user_types":["networkAdmin"],"event_types":["authentication","userManagement"],
             "risk_levels":["high"],"time_range":{"type":"selfDefine","range":["1761000000000","1761100000000"]}})"},
        // A template without a time range reads as an empty one.
        {{"-i", "T2"}, R"({"time_range":{"type":"threeDay"}})"},
        {{"-i", "T3"}, R"({"time_range":{"type":"threeDay","range":["1","2","3"]}})"},
    };
    for (const Row& row : rows) {
        // In every row flags[1] is the template id, so the trace names the template and the
        // expected request.
        SCOPED_TRACE(row.flags[1] + " " + row.request);
        std::vector<std::string> args = {"audit", "log"};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        // The list request is the export request plus paging: the page fields are spliced in right
        // after the opening brace, at index 1.
        std::string logRequest = row.request;
        logRequest.insert(1, R"("page":"1","page_size":"50",)");
        runCase({.args = args,
                 .replies = {{"AuditListTemplates", fake::Reply::ok(kTemplates)},
                             {"AuditListLogs", fake::Reply::ok()}},
                 .out = listing("0 (Showing: 0)", "No logs available under current filter.\n",
                                "1 of 0 (Page Size: 50)"),
                 .calls = {{authCall("AuditListTemplates"), authCall("AuditListLogs", logRequest)}}});

        // The same flags run as export-log, whose request has no page fields, and the success line
        // names the default export path.
        args[1] = "export-log";
        runCase({.args = args,
                 .replies = {{"AuditListTemplates", fake::Reply::ok(kTemplates)},
                             {"AuditExportLogs", fake::Reply::ok()}},
                 .out = "Successfully exported log to file: " + exportPath() + "\n",
                 .calls = {{authCall("AuditListTemplates"), authCall("AuditExportLogs", row.request)}}});
    }
}

// A page of the entries named in ids, out of total.
std::string logPage(int total, const std::vector<std::string>& ids) {
    // Builds a reply with the total and the entries of the given ids, in order. Each entry is
    // minimal, so entryBlock gives its expected text.
    std::string entries;
    for (const auto& id : ids) entries += (entries.empty() ? "" : ",") + entryJson(id);
    return R"({"total":")" + std::to_string(total) + R"(","logs":[)" + entries + "]}";
}

// With --all, pages are fetched until the total is reached or a page comes back short or repeated.
// No page line is printed, and the totals line counts every entry shown when they match the total.
TEST_F(AuditLogTest, AllPagesWithoutAPageLine) {
    // Expected request: page and page size first, then the filter fields given.
    const auto logsCall = [](const std::string& filters, int page, int pageSize) {
        return authCall("AuditListLogs", R"({"page":")" + std::to_string(page) + R"(","page_size":")" +
                                             std::to_string(pageSize) + R"(",)" + filters + "}");
    };
    // The filters a bare command sends, the same as in kDefaultRequest.
    const std::string byFlags = R"("user_types":["all"],"event_types":["all"],"risk_levels":["all"],
        "time_range":{"type":"threeDay"})";
    // The filters that template T1 alone supplies.
    const std::string byTemplate = R"("username":"tu","user_types":["networkAdmin"],
        "event_types":["authentication","userManagement"],"risk_levels":["high"],
        "time_range":{"type":"oneWeek","range":["1761197787000","1761897787000"]})";
    runCases({
        {"three pages",
         {.args = {"audit", "log", "--all", "--page-size", "2"},
          .replies = {{"AuditListLogs", fake::Reply::ok(logPage(5, {"a", "b"}))},
                      {"AuditListLogs", fake::Reply::ok(logPage(5, {"c", "d"}))},
                      {"AuditListLogs", fake::Reply::ok(logPage(5, {"e"}))}},
          .out = "\nTotal Logs: 5 (Showing: 5)\n\n" + entryBlock("a") + entryBlock("b") + entryBlock("c") +
                 entryBlock("d") + entryBlock("e"),
          .calls = {{logsCall(byFlags, 1, 2), logsCall(byFlags, 2, 2), logsCall(byFlags, 3, 2)}}}},
        {"a short page: the count shown closes the listing",
         {.args = {"audit", "log", "--all", "--page-size", "2"},
          .replies = {{"AuditListLogs", fake::Reply::ok(logPage(6, {"a", "b"}))},
                      {"AuditListLogs", fake::Reply::ok(logPage(6, {"c"}))}},
          .out = "\nTotal Logs: 6 (Showing: 6)\n\n" + entryBlock("a") + entryBlock("b") + entryBlock("c") +
                 "\nShowing: 3, not 6: the Manager's pages did not match its total\n",
          .calls = {{logsCall(byFlags, 1, 2), logsCall(byFlags, 2, 2)}}}},
        {"a short first page: shown as without --all",
         {.args = {"audit", "log", "--all", "--page-size", "2"},
          .replies = {{"AuditListLogs", fake::Reply::ok(logPage(6, {"a"}))}},
          .out = "\nTotal Logs: 6 (Showing: 1)\n\n" + entryBlock("a"),
          .calls = {{logsCall(byFlags, 1, 2)}}}},
        {"total 0 beside full pages",
         {.args = {"audit", "log", "--all", "--page-size", "2"},
          .replies = {{"AuditListLogs", fake::Reply::ok(logPage(0, {"a", "b"}))},
                      {"AuditListLogs", fake::Reply::ok(logPage(0, {"c"}))}},
          .out = "\nTotal Logs: 2 (Showing: 2)\n\n" + entryBlock("a") + entryBlock("b") + entryBlock("c") +
                 "\nShowing: 3, not 2: the Manager's pages did not match its total\n",
          .calls = {{logsCall(byFlags, 1, 2), logsCall(byFlags, 2, 2)}}}},
        {"the same page again: the repeat is dropped",
         {.args = {"audit", "log", "--all", "--page-size", "2"},
          .replies = {{"AuditListLogs", fake::Reply::ok(logPage(6, {"a", "b"}))}},
          .out = "\nTotal Logs: 6 (Showing: 6)\n\n" + entryBlock("a") + entryBlock("b") +
                 "\nShowing: 2, not 6: the Manager's pages did not match its total\n",
          .calls = {{logsCall(byFlags, 1, 2), logsCall(byFlags, 2, 2)}}}},
        {"more entries than the total on page 1: the entries count",
         {.args = {"audit", "log", "--all", "--page-size", "2"},
          .replies = {{"AuditListLogs", fake::Reply::ok(logPage(1, {"a", "b"}))}},
          .out = "\nTotal Logs: 2 (Showing: 2)\n\n" + entryBlock("a") + entryBlock("b"),
          .calls = {{logsCall(byFlags, 1, 2)}}}},
        {"no logs, pages of 500",
         {.args = {"audit", "log", "--all"},
          .replies = {{"AuditListLogs", fake::Reply::ok()}},
          .out = "\nTotal Logs: 0 (Showing: 0)\n\nNo logs available under current filter.\n",
          .calls = {{logsCall(byFlags, 1, 500)}}}},
        {"the template is read once",
         {.args = {"audit", "log", "--all", "--page-size", "1", "-i", "T1"},
          .replies = {{"AuditListTemplates", fake::Reply::ok(kTemplates)},
                      {"AuditListLogs", fake::Reply::ok(logPage(2, {"a"}))},
                      {"AuditListLogs", fake::Reply::ok(logPage(2, {"b"}))}},
          .out = "\nTotal Logs: 2 (Showing: 2)\n\n" + entryBlock("a") + entryBlock("b"),
          .calls = {{authCall("AuditListTemplates"), logsCall(byTemplate, 1, 1),
                     logsCall(byTemplate, 2, 1)}}}},
        {"a failed page: the entries before it are printed as they arrived",
         {.args = {"audit", "log", "--all", "--page-size", "2"},
          .replies = {{"AuditListLogs", fake::Reply::ok(logPage(5, {"a", "b"}))},
                      {"AuditListLogs",
                       fake::Reply::error(grpc::StatusCode::INTERNAL, "desc = database busy")}},
          .out = "\nTotal Logs: 5 (Showing: 5)\n\n" + entryBlock("a") + entryBlock("b"),
          .err = "failed to get audit log details: database busy",
          .calls = {{logsCall(byFlags, 1, 2), logsCall(byFlags, 2, 2)}}}},
        {"with --page",
         {.args = {"audit", "log", "--page", "2", "--all"},
          .err = "--all and --page cannot be used together",
          .calls = {{}}}},
    });
}

// With a template, -s and -e without -t still print the notice. Yet the times replace T1's range,
// while T1's oneWeek type is kept.
TEST_F(AuditLogTest, TemplateNoticeAndExplicitTimes) {
    runCase({.args = {"audit", "log", "-i", "T1", "-s", "1761000000000", "-e", "1761100000000"},
             .replies = {{"AuditListTemplates", fake::Reply::ok(kTemplates)},
                         {"AuditListLogs", fake::Reply::ok()}},
             .out = "You've set a start time and end time, but did NOT set a timespan\n"
                    "\t\t\t\tPlease set timespan to 'selfDefine' or the start/end time will be ignored.\n" +
                    listing("0 (Showing: 0)", "No logs available under current filter.\n",
                            "1 of 0 (Page Size: 50)"),
             .calls = {{authCall("AuditListTemplates"),
                        authCall("AuditListLogs", R"({"page":"1","page_size":"50","username":"tu",
                            "user_types":["networkAdmin"],"event_types":["authentication","userManagement"],
                            "risk_levels":["high"],
                            "time_range":{"type":"oneWeek","range":["1761000000000","1761100000000"]}})")}}});
}

// Id lookup is exact: "t1" does not match "T1", and only the template list is called.
TEST_F(AuditLogTest, TemplateFailures) {
    for (const char* command : {"log", "export-log"}) {
        SCOPED_TRACE(command);
        // Ids match byte for byte.
        runCase({.args = {"audit", command, "-i", "t1"},
                 .replies = {{"AuditListTemplates", fake::Reply::ok(kTemplates)}},
                 .err = "no template matching given id t1 found, please retry",
                 .calls = {{authCall("AuditListTemplates")}}});
    }
    // The list command shows only errorMsg from this status text, while the export repeats the
    // whole status, as the two cases below expect.
    const std::string failure = R"(lookup: desc = {"errorMsg":"template store down"})";
    runCase({.args = {"audit", "log", "-i", "T1"},
             .replies = {{"AuditListTemplates", fake::Reply::error(grpc::StatusCode::INTERNAL, failure)}},
             .err = "failed to get audit log template of id T1: template store down"});
    // The export shows the call's whole status text.
    runCase({.args = {"audit", "export-log", "-i", "T1"},
             .replies = {{"AuditListTemplates", fake::Reply::error(grpc::StatusCode::INTERNAL, failure)}},
             .err = "failed to get audit log template of id T1: rpc error: code = Internal desc = " + failure,
             .calls = {{authCall("AuditListTemplates")}}});
    // No export file is created when the template lookup fails.
    EXPECT_FALSE(fs::exists(workDir() / "audit_log.txt"));
}

// The export content arrives base64 encoded and is written decoded. The reply's mime_type and
// file_path do not change the destination, which stays the default export path.
TEST_F(AuditLogTest, ExportWritesTheFileAndOverwritesIt) {
    // "bGluZSAxCmxpbmUgMgo=" is "line 1\nline 2\n"; "AP8K" is the bytes 00 FF 0A.
    runCase(
        {.args = {"audit", "export-log", "--username", "alice"},
         .replies =
             {{"AuditExportLogs",
               fake::Reply::ok(
                   R"({"content":"bGluZSAxCmxpbmUgMgo=","mime_type":"text/csv","file_path":"/srv/x.csv"})")}},
         .out = "Successfully exported log to file: " + exportPath() + "\n",
         .calls = {
             {authCall("AuditExportLogs", R"({"username":"alice","user_types":["all"],"event_types":["all"],
                 "risk_levels":["all"],"time_range":{"type":"threeDay"}})")}}});
    EXPECT_EQ(exported(), "line 1\nline 2\n");
    // The created file's permission bits are compared with 0644 less the umask; for example, a
    // umask of 022 leaves 0644.
    struct stat st {};
    ASSERT_EQ(::stat(exportPath().c_str(), &st), 0);
    // umask cannot be read without setting it, so it is set to 0 and the old value is put back at
    // once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);

    // A second export over the first replaces its content entirely with these three bytes.
    runCase({.args = {"audit", "export-log"},
             .replies = {{"AuditExportLogs", fake::Reply::ok(R"({"content":"AP8K"})")}},
             .out = "Successfully exported log to file: " + exportPath() + "\n"});
    // The length 3 is given because the literal begins with a NUL byte, which would otherwise end
    // the string.
    EXPECT_EQ(exported(), std::string("\x00\xff\n", 3));

    // The file gets the Manager's bytes as they are, line feeds and invisible
    // characters included: "aGkKSUQ6IDgK4oCu" is "hi\nID: 8\n" and U+202E.
    runCase({.args = {"audit", "export-log"},
             .replies = {{"AuditExportLogs", fake::Reply::ok(R"({"content":"aGkKSUQ6IDgK4oCu"})")}},
             .out = "Successfully exported log to file: " + exportPath() + "\n"});
    EXPECT_EQ(exported(), "hi\nID: 8\n\u202e");

    // A reply with no content still leaves the file, now empty.
    runCase({.args = {"audit", "export-log"},
             .replies = {{"AuditExportLogs", fake::Reply::ok()}},
             .out = "Successfully exported log to file: " + exportPath() + "\n"});
    EXPECT_EQ(exported(), "");
}

// Whatever is at the name is replaced; a link's target is never written,
// and a file the user already had keeps its mode.
TEST_F(AuditLogTest, ExportReplacesWhatIsAtTheName) {
    // umask is read the same way, by setting and restoring it, for the expected mode of newly
    // created files.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const fs::path name = workDir() / "audit_log.txt";
    struct Row {
        std::string name;
        std::function<void()> before;
        mode_t mode;
    };
    // The two links must be replaced, not followed, so they get a new file's mode. An existing
    // regular file keeps its 0600.
    const std::vector<Row> rows = {
        {"a link to the token file", [&] { fs::create_symlink(tokenFile(), name); }, 0644 & ~mask},
        {"a link to nowhere", [&] { fs::create_symlink(home() / "absent", name); }, 0644 & ~mask},
        {"an earlier 0600 export",
         [&] { std::ofstream(name) << "earlier", fs::permissions(name, fs::perms(0600)); }, 0600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears whatever the previous row left at the name, so each row starts from its own
        // setup.
        fs::remove(name);
        row.before();
        runCase({.args = {"audit", "export-log"},
                 .replies = {{"AuditExportLogs", fake::Reply::ok(R"({"content":"bmV3IGV4cG9ydA=="})")}},
                 .out = "Successfully exported log to file: " + exportPath() + "\n"});
        // symlink_status looks at the name itself, so a link left in place would fail here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        EXPECT_EQ(exported(), "new export");
        struct stat st {};
        ASSERT_EQ(::stat(exportPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, row.mode);
        // The token file, which the first row's link pointed at, must be untouched, and the
        // dangling link's target must not be created.
        EXPECT_EQ(tokenFileContent(), kSignedIn);
        EXPECT_FALSE(fs::exists(home() / "absent"));
    }
}

// -o names the file (relative to the working directory) and is written like
// the default one; -o - puts the export alone on standard output.
TEST_F(AuditLogTest, ExportOutput) {
    const fake::Reply export1 =
        fake::Reply::ok(R"({"content":"bGluZSAxCmxpbmUgMgo="})");  // "line 1\nline 2\n"
    // The success line prints the resolved path, so the relative -o value is expected under the
    // canonical work directory.
    const std::string canonicalWork = fs::canonical(workDir()).string();
    fs::create_directory(workDir() / "out");
    // Binary read of the whole file; a missing file gives an empty string.
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // The doubled slash of the relative name is collapsed in the printed path, and the default
    // file is not written.
    runCase({.args = {"audit", "export-log", "-o", "out//week.csv"},
             .replies = {{"AuditExportLogs", export1}},
             .out = "Successfully exported log to file: " + canonicalWork + "/out/week.csv\n"});
    EXPECT_EQ(read(workDir() / "out/week.csv"), "line 1\nline 2\n");
    EXPECT_FALSE(fs::exists(workDir() / "audit_log.txt"));

    const fs::path absolute = home() / "abs.txt";
    // A link at an absolute -o path, pointing at the token file; the export must land at the name
    // and leave the token file as it was.
    fs::create_symlink(tokenFile(), absolute);  // replaced, never followed
    runCase({.args = {"audit", "export-log", "--output", absolute.string()},
             .replies = {{"AuditExportLogs", export1}},
             .out = "Successfully exported log to file: " + absolute.string() + "\n"});
    EXPECT_EQ(read(absolute), "line 1\nline 2\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(absolute)));
    EXPECT_EQ(tokenFileContent(), kSignedIn);

    // Byte for byte, nothing else; the notice about explicit times stays off it too.
    runCase({.args = {"audit", "export-log", "-o", "-", "-s", "1761197787000", "-e", "1761197788000"},
             .replies = {{"AuditExportLogs", fake::Reply::ok(R"({"content":"AP8KbGFzdA=="})")}},
             .out = std::string("\x00\xff\nlast", 7)});
    // With -o -, standard output carries the export and nothing else, and no file is created.
    EXPECT_FALSE(fs::exists(workDir() / "audit_log.txt"));

    // A directory named by -o fails the open, and the error shows the resolved path.
    runCase({.args = {"audit", "export-log", "-o", "out"},
             .replies = {{"AuditExportLogs", export1}},
             .err = "failed to write audit log to file: open " + canonicalWork + "/out: is a directory"});
    // An empty -o is refused as an argument, before any call to the Manager.
    runCase({.args = {"audit", "export-log", "-o", ""},
             .err = R"(invalid --output "": want a file path, or - for standard output)",
             .calls = {{}}});
}

// A directory at the default export name: the open fails and the decoded content is never written.
TEST_F(AuditLogTest, ExportWriteFailure) {
    fs::create_directory(workDir() / "audit_log.txt");
    runCase({.args = {"audit", "export-log"},
             .replies = {{"AuditExportLogs", fake::Reply::ok(R"({"content":"eA=="})")}},
             .err = "failed to write audit log to file: open " + exportPath() + ": is a directory"});
}

}  // namespace
}  // namespace e2e
