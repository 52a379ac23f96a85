// Control characters in text from outside the program never reach the
// terminal raw: the Manager's names and texts, and names typed on the
// command line, are shown with visible escapes in tables, info blocks, the
// audit log, prompts, success lines and the error line. So are the invisible
// and bidirectional characters that would make one name look like another.
#include <nlohmann/json.hpp>

#include "cli_case.h"

namespace e2e {
namespace {

using Json = nlohmann::json;

// Fixture with no members of its own; each test feeds hostile text in through scripted Manager
// replies or the command line and compares what the program prints.
class ControlCharsTest : public CliTest {};

// An OSC that retitles the window (ESC ... BEL), a CSI as its one C1
// character that would clear the screen, a carriage return and a lone ESC.
const std::string kHostile =
    "x\x1b]0;owned\a\xc2\x9b"
    "2J\rover\x1b";
const std::string kShown = R"(x\x1b]0;owned\x07\u009b2J\x0dover\x1b)";

// Serializes json as the body of a successful fake reply.
fake::Reply reply(const Json& json) { return fake::Reply::ok(json.dump()); }

// A run whose one call to the Manager gets the given reply.
Case answered(std::vector<std::string> args, const std::string& method, const Json& json) {
    // Only the method and its reply are set; every other field of the Case keeps its default.
    return {.args = std::move(args), .replies = {{method, reply(json)}}};
}

// The offsets of the raw control characters in text, apart from the line
// feeds and tabs of the program's own layout; empty when there are none.
std::string rawControls(const std::string& text) {
    // Offsets are byte offsets, each followed by a space; for example "a\x1bb" gives "1 ", and
    // text with only line feeds and tabs gives "".
    std::string found;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A C1 control in UTF-8 is 0xC2 followed by a byte from 0x80 to 0x9F, which is what the
        // top-three-bits mask picks out; the second byte is checked only when it exists.
        const bool c1 =
            byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
        const bool c0 = byte < 0x20 && byte != '\n' && byte != '\t';
        if (c0 || byte == 0x7F || c1) found += std::to_string(i) + " ";
    }
    return found;
}

// One row per kind of output, each holding kHostile in every text field that output reads, so a
// single unescaped field makes the row fail.
TEST_F(ControlCharsTest, NoKindOfOutputWritesThemRaw) {
    // A one-element array reused wherever a reply field is a list of strings.
    const Json list = Json::array({kHostile});
    Json logEntry = {{"user_types", list}, {"event_types", list}, {"risk_levels", list}};
    // Every scalar field of the audit entry gets the hostile text, in addition to the three list
    // fields above.
    for (const char* field : {"id", "device", "virtual_ip", "username", "operation", "object",
                              "operation_result", "overview", "detail", "log_time"}) {
        logEntry[field] = kHostile;
    }
    // Fills every text field of the version reply, including the nested steps and the lists of
    // features and notices.
    const Json version = {{"current_version", kHostile},
                          {"latest_version", kHostile},
                          {"features", list},
                          {"steps", {{{"title", kHostile}, {"content", kHostile}, {"bash", kHostile}}}},
                          {"notices", list}};
    // Covers the node's own fields and those nested under config and system_status.
    const Json serviceNode = {{"id", kHostile},
                              {"status", kHostile},
                              {"config", {{"service_name", kHostile}, {"joined_networks", list}}},
                              {"system_status", {{"hostname", kHostile}, {"ip", kHostile}}}};
    // The algorithm names reach the screen through the encryption prompt, not through a table.
    Case prompt = answered({"network", "create", "-n", "ab", "-s", "10.0.0.0/8"},
                           "ManagerListEncryptionAlgorithms", {{"algorithm", list}});
    // "quit" cancels the prompt once it has been printed, so the run exits with 1 and no
    // NetworkCreate call follows.
    prompt.stdinText = "quit\n";
    // A password sign-in that asks for a second factor, so the code typed next goes to
    // AuthLoginWithMfa, whose refusal text carries the hostile string.
    const Json mfaLogin = {{"mfa_enabled", true}, {"token", {{"access_token", "t"}}}};
    const Case mfaRefused = {
        .args = {"auth", "login", "-u", "kovaadmin", "-p", "K#tmo2Rq"},
        .stdinText = "123456\nquit\n",
        .replies = {{"AuthLoginWithPassword", reply(mfaLogin)},
                    {"AuthLoginWithMfa", fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED, kHostile)}}};

    // exit is the exit code the row expects; 0 unless the row ends in a cancel or an error.
    struct Row {
        std::string name;
        Case c;
        int exit = 0;
    };
    const Row rows[] = {
        {"table: network list", answered({"network", "list"}, "NetworkList",
                                         {{"total", 1},
                                          {"networks",
                                           {{{"id", kHostile},
                                             {"name", kHostile},
                                             {"network_group_name", kHostile},
                                             {"routed_networks", list}}}}})},
        {"table: user list",
         answered({"user", "list"}, "RegularUserList",
                  {{"total", 1}, {"users", {{{"username", kHostile}, {"user_group", list}}}}})},
        {"table: device list",
         answered({"device", "list", "-u", "bob"}, "DeviceList",
                  {{"devices", {{{"device_info", {{"id", kHostile}, {"name", kHostile}}}}}}})},
        {"table: audit templates", answered({"audit", "templates"}, "AuditListTemplates",
                                            {{"templates",
                                              {{{"audit_id", kHostile},
                                                {"audit_name", kHostile},
                                                {"username", kHostile},
                                                {"user_types", list}}}}})},
        {"info block: user info", answered({"user", "info", "-u", "bob"}, "UserGet",
                                           {{"username", kHostile},
                                            {"email", kHostile},
                                            {"user_group", kHostile},
                                            {"accesses", {{{"name", kHostile}}}}})},
        {"info block: admin-info",
         answered({"user", "admin-info"}, "AdminUserInfo", {{"username", kHostile}, {"email", kHostile}})},
        {"info block: service-node info",
         answered({"service-node", "info", "--id", "sn1"}, "ServiceNodeGetInfo", serviceNode)},
        {"info block: service-node error-info", answered({"service-node", "error-info", "--id", "sn1"},
                                                         "ServiceNodeGetErrorInfo", {{"info", kHostile}})},
        {"info block: config", answered({"config"}, "ManagerGetConfiguration", {{"device_id", kHostile}})},
        {"version block: manager-version", answered({"manager-version"}, "ManagerGetVersion", version)},
        {"listing: list-encryption",
         answered({"list-encryption"}, "ManagerListEncryptionAlgorithms", {{"algorithm", list}})},
        {"listing: phone countries",
         answered({"auth", "list-phone-countries"}, "AuthListPhoneCountries",
                  {{"items", {{{"region_iso_code", kHostile}, {"name_en", kHostile}}}}})},
        {"audit log", answered({"audit", "log"}, "AuditListLogs", {{"total", 1}, {"logs", {logEntry}}})},
        {"prompt: network create", prompt, 1},
        {"dialogue: a refused second factor", mfaRefused, 1},
        {"success line: a typed name",
         answered({"user", "delete", "-u", kHostile}, "UserDelete", Json::object())},
        {"error line: a Manager error text",
         {.args = {"user", "delete", "-u", "bob"},
          .replies = {{"UserDelete", fake::Reply::error(grpc::StatusCode::NOT_FOUND, "desc = " + kHostile)}}},
         1},
    };
    // Each row must exit as expected, leave no raw control byte on either stream, and still show
    // the escaped text, so dropping the text would fail as surely as passing it through raw.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RunResult r = run(row.c);
        EXPECT_EQ(r.exitCode, row.exit);
        // On failure the whole stream is printed with its escapes, so the raw bytes cannot disturb
        // the test's own output.
        EXPECT_EQ(rawControls(r.out), "") << testing::PrintToString(r.out);
        EXPECT_EQ(rawControls(r.err), "") << testing::PrintToString(r.err);
        EXPECT_NE((r.out + r.err).find(kShown), std::string::npos) << testing::PrintToString(r.out + r.err);
    }
}

// The NAME column is 37 characters wide plus two spaces of gap because it is measured on the
// escaped kShown, not on the raw bytes.
TEST_F(ControlCharsTest, TableCellsKeepTheirColumnsAndRows) {
    // A tab or line feed in a value would start a new cell or row.
    const Json devices =
        Json::array({{{"device_info", {{"id", "d1"}, {"name", kHostile}, {"os", "li\tnux"}}}},
                     {{"device_info", {{"id", "d2"}, {"name", "new\nline"}, {"os", "mac"}}}}});
    // The tab in the OS name shows as \x09 and the line feed in d2's name as \x0a, so each device
    // stays on one row with its cells in line.
    runCase({.args = {"device", "list", "-u", "bob"},
             .replies = {{"DeviceList", reply({{"devices", devices}})}},
             .out = "DEVICEID  NAME                                   DEVICEOS   TYPE\n"
                    "--------  ----                                   --------   ----\n"
                    "d1        " +
                    kShown +
                    R"(  li\x09nux    )"
                    "\n"
                    R"(d2        new\x0aline                            mac          )"
                    "\n"
                    "Device list: \n Total: 2 \n"});
}

// Carriage returns, line feeds and tabs inside a field are escaped, so each field stays on its
// labelled line and cannot fake a new label.
TEST_F(ControlCharsTest, AuditFieldsKeepToTheirLines) {
    const Json entry = {{"id", "L1"},
                        {"username", kHostile},
                        {"object", "portal\r\n"},
                        {"overview", "two\nlines"},
                        {"detail", "first line\n\tsecond\r" + kHostile},
                        {"log_time", "-"}};
    // The expected DETAIL line is a plain string, so its doubled backslashes print as single ones:
    // \x0a, \x09 and \x0d.
    runCase({.args = {"audit", "log"},
             .replies = {{"AuditListLogs", reply({{"total", 1}, {"logs", {entry}}})}},
             .out = "\nTotal Logs: 1 (Showing: 1)\n\n" + std::string(50, '-') +
                    "\nID: L1\nDEVICE:  | VIRTUAL IP: \nUSERNAME: " + kShown +
                    " | USER TYPE: \n"
                    R"(OPERATION:  | OBJECT: portal\x0d\x0a)"
                    "\nEVENT TYPE:  | RISK LEVEL: \nOPERATION RESULT: \n"
                    R"(OVERVIEW: two\x0alines)"
                    "\nDETAIL: first line\\x0a\\x09second\\x0d" +
                    kShown + "\nLOG TIME: -\n\nPage 1 of 1 (Page Size: 50)\n"});
}

// A zero-width space hides in a name; a right-to-left override shows
// "nimdaavok" as "kovaadmin". Shown escaped, they are measured escaped too,
// so their columns stay aligned.
const std::string kHidden = "kova\u200badmin";
// Both escaped forms are 15 characters, which sets the width of the columns that hold them.
const std::string kHiddenShown = R"(kova\u200badmin)";
const std::string kReversed = "\u202enimdaavok";
const std::string kReversedShown = R"(\u202enimdaavok)";

// text followed by spaces up to width columns (ASCII text only).
std::string cell(const std::string& text, size_t width) {
    // Requires text no longer than width; for example cell("kovaadmin", 17) adds 8 spaces.
    return text + std::string(width - text.size(), ' ');
}

TEST_F(ControlCharsTest, InvisibleAndBidirectionalCharactersAreShownAndMeasuredEscaped) {
    // The same top-user reply serves both the table and the chart; its values 5, 4 and 3 set the
    // bar lengths.
    const fake::Reply topUsers = reply({{"alarms",
                                         {{{"audit_name", "kovaadmin"}, {"value", 5}},
                                          {{"audit_name", kHidden}, {"value", 4}},
                                          {{"audit_name", kReversed}, {"value", 3}}}}});
    const std::string topUserHeader = "\nTop 10 Users by Alerts: \n\n" + cell("USERNAME", 17) +
                                      "EVENT NUM\n" + cell("--------", 17) + "----------\n";
    const Json logEntry = {{"id", "L1"}, {"username", kHidden}, {"detail", "a\u2028b\u2029" + kReversed}};
    // In the chart the largest value fills all 10 bar columns and the rest are scaled to it: 5
    // gives 10 blocks, 4 gives 8 and 3 gives 6. U+2028 and U+2029, the line and paragraph
    // separators, are escaped like the other invisible characters.
    runCases({
        {"a table",
         {.args = {"audit", "top-user"},
          .replies = {{"AuditGetTopUsers", topUsers}},
          .out = topUserHeader + cell("kovaadmin", 17) + "5\n" + cell(kHiddenShown, 17) + "4\n" +
                 cell(kReversedShown, 17) + "3\n"}},
        // Rows of 20 columns leave 10 of 30 for the bars.
        {"a chart",
         {.args = {"audit", "top-user", "--chart"},
          .replies = {{"AuditGetTopUsers", topUsers}},
          .env = {{"COLUMNS", "30"}},
          .out = topUserHeader + cell("kovaadmin", 17) + "5  ██████████\n" + cell(kHiddenShown, 17) +
                 "4  ████████\n" + cell(kReversedShown, 17) + "3  ██████\n"}},
        {"the templates table",
         {.args = {"audit", "templates"},
          .replies = {{"AuditListTemplates",
                       reply({{"templates",
                               {{{"audit_id", "T1"}, {"audit_name", kHidden}, {"username", kReversed}}}}})}},
          .out = "\nAudit templates:\n\nID  " + cell("TEMPLATE NAME", 15) + "  " + cell("USER", 15) +
                 "  USER TYPES  EVENT TYPES  RISK LEVELS  TIME RANGE\n--  " + std::string(15, '-') + "  " +
                 std::string(15, '-') + "  ----------  -----------  -----------  ----------\nT1  " +
                 kHiddenShown + "  " + kReversedShown + std::string(40, ' ') + "threeDay  \n"}},
        {"an audit entry",
         {.args = {"audit", "log"},
          .replies = {{"AuditListLogs", reply({{"total", 1}, {"logs", {logEntry}}})}},
          .out = "\nTotal Logs: 1 (Showing: 1)\n\n" + std::string(50, '-') +
                 "\nID: L1\nDEVICE:  | VIRTUAL IP: \nUSERNAME: " + kHiddenShown +
                 " | USER TYPE: \nOPERATION:  | OBJECT: \nEVENT TYPE:  | RISK LEVEL: \nOPERATION RESULT: \n"
                 "OVERVIEW: \nDETAIL: a\\u2028b\\u2029" +
                 kReversedShown + "\nLOG TIME: \n\nPage 1 of 1 (Page Size: 50)\n"}},
        {"a typed name",
         {.args = {"user", "delete", "-u", kHidden},
          .replies = {{"UserDelete", fake::Reply::ok()}},
          .out = "Successfully deleted user named " + kHiddenShown + "\n"}},
        {"the error line",
         {.args = {"config"},
          .replies = {{"ManagerGetConfiguration",
                       fake::Reply::error(grpc::StatusCode::INTERNAL, kReversed + "\nsecond\u2028line")}},
          .err = "failed to get manager configuration: " + kReversedShown + "\nsecond\\u2028line"}},
    });
}

// The screen shows escapes while the Manager still gets the raw bytes: the first case's prompt
// lists SM4 as 1 and the hostile name as 2, typing 2 sends kHostile unchanged in NetworkCreate,
// and the typed user name goes unchanged into UserDelete.
TEST_F(ControlCharsTest, PromptsAndLinesThatEchoNames) {
    runCases({
        {"the algorithms offered",
         {.args = {"network", "create", "-n", "ab", "-s", "10.0.0.0/8"},
          .stdinText = "2\n",
          .replies = {{"ManagerListEncryptionAlgorithms", reply({{"algorithm", {kHostile, "SM4"}}})},
                      {"NetworkCreate", fake::Reply::ok()}},
          .out = "Please choose from encryption methods listed below: 1. SM4 \t2. " + kShown +
                 " \tEnter index of encryption methods to choose from (or 'quit' to cancel): "
                 "Successfully created new network named 'ab'\n",
          // The Manager gets its own name back as it sent it.
          .calls = {{authCall("ManagerListEncryptionAlgorithms"),
                     authCall("NetworkCreate", Json{{"network_name", "ab"},
                                                    {"routed_networks", {"10.0.0.0/8"}},
                                                    {"encryption_algo", kHostile}}
                                                   .dump())}}}},
        {"a typed name",
         {.args = {"user", "delete", "-u", kHostile},
          .replies = {{"UserDelete", fake::Reply::ok()}},
          .out = "Successfully deleted user named " + kShown + "\n",
          .calls = {{authCall("UserDelete", Json{{"username", kHostile}}.dump())}}}},
    });
}

// The carriage return before the line feed shows as \x0d while the line feed itself is kept, so
// the error can span lines; in the second case the errorReason is taken from the JSON in the
// refusal and escaped before it is printed.
TEST_F(ControlCharsTest, ErrorLineEscapesAllButItsLineFeeds) {
    runCases({
        {"a Manager error text",
         {.args = {"config"},
          .replies = {{"ManagerGetConfiguration",
                       fake::Reply::error(grpc::StatusCode::INTERNAL, kHostile + "\r\nsecond line")}},
          .err = "failed to get manager configuration: " + kShown + "\\x0d\nsecond line"}},
        {"a typed name in the Manager's refusal",
         {.args = {"user", "delete", "-u", kHostile},
          .replies = {{"UserDelete",
                       fake::Reply::error(grpc::StatusCode::NOT_FOUND,
                                          "desc = " + Json{{"errorReason", "no user " + kHostile}}.dump())}},
          .err = "failed to delete user: no user " + kShown}},
    });
}

}  // namespace
}  // namespace e2e
