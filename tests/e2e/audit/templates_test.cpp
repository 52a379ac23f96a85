// audit templates, create-template, update-template and delete-template.
#include "cli_case.h"

namespace e2e {
namespace {

// Fixture that pins the time zone, so that the self-defined ranges in listings format the same way
// on any host.
class AuditTemplatesTest : public CliTest {
protected:
    // Self-defined spans are shown in local time: UTC+8, no zone database needed.
    void SetUp() override {
        ::setenv("TZ", "CST-8", 1);
        // TZ is set before the base setup runs; the third argument, 1, replaces any TZ already in
        // the environment.
        CliTest::SetUp();
    }
};

// text followed by spaces up to width columns (ASCII text only).
std::string cell(const std::string& text, size_t width) {
    // Pads by byte count, so callers pass ASCII, or text they have already padded by hand, as the
    // Han rows are. text must not be longer than width.
    return text + std::string(width - text.size(), ' ');
}

// Joins the cells with two spaces and ends with a newline; there is no separator after the last
// cell. Example: {"ID","NAME"} gives "ID  NAME\n".
std::string line(const std::vector<std::string>& cells) {
    std::string out;
    for (const std::string& c : cells) out += (out.empty() ? "" : "  ") + c;
    return out + "\n";
}

// Heading printed before every listing, including an empty one.
const std::string kNotice = "\nAudit templates:\n\n";

// Each column is as wide as its widest cell, counted in display columns, with Han characters
// taking two. ID is 19 for the 19-digit id, USER is 10 for five Han characters, USER TYPES is 24
// for the joined list, and TIME RANGE is 41 for two 19-column times around " ~ ".
TEST_F(AuditTemplatesTest, TableAlignsByDisplayWidth) {
    const std::vector<size_t> widths = {19, 13, 10, 24, 14, 11, 41};
    // Pads ASCII rows with cell(). The Han row is written out below, with its padding counted in
    // columns: four Han characters take 8, plus 5 spaces, filling 13.
    auto row = [&widths](std::vector<std::string> cells) {
        for (size_t i = 0; i < cells.size(); ++i) cells[i] = cell(cells[i], widths[i]);
        return line(cells);
    };
    // The dashed rule under the header is as wide as each column.
    std::vector<std::string> rule;
    // Each rule cell is exactly its column width, so line() adds only the two-space separators.
    for (size_t w : widths) rule.push_back(std::string(w, '-'));
    // Lists are joined with commas. A selfDefine range with exactly two times prints as local
    // "start ~ end". A range with one or three times prints the word selfDefine. An empty or
    // absent time_range prints threeDay.
    runCase({.args = {"audit", "templates"},
             .replies = {{"AuditListTemplates", fake::Reply::ok(R"({"templates":[
                 {"audit_id":"1761618273989792611","audit_name":"运维审计","username":"管理员甲乙",
                  "user_types":["networkAdmin","regularUser"],"event_types":["authentication"],
                  "risk_levels":["high","mid"],
                  "time_range":{"type":"selfDefine","range":["1761197787000","1761897787999"]}},
                 {"audit_id":"10001","audit_name":"default","time_range":{"type":"oneWeek"}},
                 {"audit_id":"10002","audit_name":"one","time_range":{"type":"selfDefine","range":["1761197787000"]}},
                 {"audit_id":"10003","audit_name":"three",
                  "time_range":{"type":"selfDefine","range":["1","2","3"]}},
                 {"audit_id":"10004","audit_name":"unset","time_range":{}},
                 {"audit_id":"10005","audit_name":"absent"}]})")}},
             // Four Han characters are 8 columns wide, five are 10; the last
             // column is padded like the others.
             .out = kNotice +
                    row({"ID", "TEMPLATE NAME", "USER", "USER TYPES", "EVENT TYPES", "RISK LEVELS",
                         "TIME RANGE"}) +
                    line(rule) +
                    line({"1761618273989792611", "运维审计     ", "管理员甲乙",
                          cell("networkAdmin,regularUser", 24), cell("authentication", 14),
                          cell("high,mid", 11), "2025-10-23 13:36:27 ~ 2025-10-31 16:03:07"}) +
                    row({"10001", "default", "", "", "", "", "oneWeek"}) +
                    row({"10002", "one", "", "", "", "", "selfDefine"}) +
                    row({"10003", "three", "", "", "", "", "selfDefine"}) +
                    row({"10004", "unset", "", "", "", "", "threeDay"}) +
                    row({"10005", "absent", "", "", "", "", "threeDay"}),
             .calls = {{authCall("AuditListTemplates")}}});
}

// An empty listing still prints the heading. Every column then falls back to its label width, and
// no row is padded wider.
TEST_F(AuditTemplatesTest, EmptyTableAndFailure) {
    runCase({.args = {"audit", "templates"},
             .replies = {{"AuditListTemplates", fake::Reply::ok()}},
             .out = kNotice + "ID  TEMPLATE NAME  USER  USER TYPES  EVENT TYPES  RISK LEVELS  TIME RANGE\n"
                              "--  -------------  ----  ----------  -----------  -----------  ----------\n"});
    // The status text has no JSON description, so it is printed whole after the prefix.
    runCase({.args = {"audit", "templates"},
             .replies = {{"AuditListTemplates", fake::Reply::error(grpc::StatusCode::INTERNAL, "no store")}},
             .err = "failed to get audit templates: no store"});
}

// The name is checked with AuditCheckTemplateName before AuditCreateTemplate is sent. Empty items
// in a comma list are dropped, and lists that are not given default to ["all"]. Username is
// omitted when not given, and the span defaults to threeDay.
TEST_F(AuditTemplatesTest, Create) {
    runCase({.args = {"audit", "create-template", "--name", "运维-1", "--username", "alice", "--user-type",
                      "networkAdmin,,regularUser", "--risk-level", "high"},
             .replies = {{"AuditCheckTemplateName", fake::Reply::ok()},
                         {"AuditCreateTemplate", fake::Reply::ok()}},
             .out = "Successfully created new template named '运维-1'\n",
             .calls = {{authCall("AuditCheckTemplateName", R"({"name":"运维-1"})"),
                        authCall("AuditCreateTemplate", R"({"audit_name":"运维-1","username":"alice",
                            "user_types":["networkAdmin","regularUser"],"event_types":["all"],"risk_levels":["high"],
                            "time_range":{"type":"threeDay"}})")}}});
    // Short flags work the same way. --event-type "" sends an empty list rather than ["all"], and
    // -t selfDefine with -s/-e sends the two times as "range".
    runCase({.args = {"audit", "create-template", "-n", "ab", "-t", "selfDefine", "-s", "1761197787000", "-e",
                      "1761897787000", "--event-type", ""},
             .replies = {{"AuditCheckTemplateName", fake::Reply::ok()},
                         {"AuditCreateTemplate", fake::Reply::ok()}},
             .out = "Successfully created new template named 'ab'\n",
             .calls = {
                 {authCall("AuditCheckTemplateName", R"({"name":"ab"})"),
                  authCall("AuditCreateTemplate", R"({"audit_name":"ab","user_types":["all"],"event_types":[],
                            "risk_levels":["all"],
                            "time_range":{"type":"selfDefine","range":["1761197787000","1761897787000"]}})")}}});
}

// Rows whose calls are empty must fail before any request is sent. The others show which RPCs ran
// before the failure.
TEST_F(AuditTemplatesTest, CreateFailures) {
    struct Row {
        // Command-line arguments appended after the command words.
        std::vector<std::string> args;  // after "audit create-template"
        // Canned reply for each RPC method the row reaches.
        std::vector<std::pair<std::string, fake::Reply>> replies;
        // Exact error text the command must print.
        std::string err;
        // RPCs expected in order; empty means none.
        std::vector<Call> calls;
    };
    // This description carries "errorReason" rather than "errorMsg", and the CLI prints its value
    // after "cannot create template: ".
    const std::string nameExists = R"(desc = {"errorReason":"name already exists"})";
    // Rows follow the order of the checks. The repeated-flag row also has the one-character name
    // "a", yet it reports --event-type, so that check comes first. User types are matched
    // case-sensitively. Unlike the statistics commands, -s/-e without selfDefine is an error here.
    const Row rows[] = {
        // The name rule runs before the parser's required-flag check.
        {{}, {}, "template name cannot be empty", {}},
        {{"--name", ""}, {}, "template name cannot be empty", {}},
        {{"--name", "a"}, {}, "template name must be 2-16 characters, got 1 characters", {}},
        {{"--name", "a b"},
         {},
         "template name contains invalid characters. Only Chinese, letters, numbers, !, @, $, _, -, . are allowed",
         {}},
        {{"--name", "ab", "-s", "1761197787000", "-e", "1761897787000"},
         {},
         "when using --start-time (-s) and --end-time (-e), you must set --timespan to 'selfDefine'. Please add: -t selfDefine",
         {}},
        {{"--name", "ab", "--user-type", "RegularUser"},
         {},
         "invalid user type 'RegularUser'. Must be one of: 'networkAdmin', 'serviceAdmin', 'shortTermUser', 'regularUser'",
         {}},
        // Repeated list flags are refused before anything else, event-type first.
        {{"--name", "a", "--user-type", "networkAdmin", "--event-type", "authentication", "--user-type",
          "regularUser", "--event-type", "serviceAccess"},
         {},
         "parameter --event-type can only be specified once. To specify multiple values, use comma separation, e.g., "
         "--event-type value1,value2,value3",
         {}},
        {{"--name", "ab"},
         {{"AuditCheckTemplateName", fake::Reply::error(grpc::StatusCode::ALREADY_EXISTS, nameExists)}},
         "cannot create template: name already exists",
         {authCall("AuditCheckTemplateName", R"({"name":"ab"})")}},
        {{"--name", "ab"},
         {{"AuditCheckTemplateName", fake::Reply::ok()},
          {"AuditCreateTemplate", fake::Reply::error(grpc::StatusCode::INTERNAL, "disk full")}},
         "template creation failed: disk full",
         {authCall("AuditCheckTemplateName", R"({"name":"ab"})"),
          authCall("AuditCreateTemplate", R"({"audit_name":"ab","user_types":["all"],"event_types":["all"],
              "risk_levels":["all"],"time_range":{"type":"threeDay"}})")}},
    };
    // Each row becomes its own run, with the command words put before the row's arguments.
    for (const Row& row : rows) {
        std::vector<std::string> args = {"audit", "create-template"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        // Only stderr and the calls are checked; no stdout is given.
        runCase({.args = args, .replies = row.replies, .err = row.err, .calls = row.calls});
    }
}

// Listing used by update-template. T1 carries an empty user-type item, and T2 has only an id and a
// name. A later entry repeats T1, but updates send the name "ops", so the first entry with the id
// is the one used.
const std::string kTemplates = R"({"templates":[
    {"audit_id":"T1","audit_name":"ops","username":"tu","user_types":["networkAdmin","","regularUser"],
     "event_types":["authentication"],"risk_levels":["high","mid"],
     "time_range":{"type":"selfDefine","range":["1761197787000","1761897787000"]}},
    {"audit_id":"T2","audit_name":"bare"},
    {"audit_id":"T1","audit_name":"shadowed"}]})";

// T1 as the update sends it back unchanged (the empty list item is gone).
const std::string kT1Lists = R"("user_types":["networkAdmin","regularUser"],"event_types":["authentication"],
    "risk_levels":["high","mid"])";
// T1's two times, sent back unless new ones are given.
const std::string kT1Range = R"("range":["1761197787000","1761897787000"])";

// Update lists the templates, finds the id, fills every field not given from the stored template,
// and sends the whole template back. Every expected body here carries "audit_type":"selfDefine".
// The name check runs only when a name is given, and the id goes in its body.
TEST_F(AuditTemplatesTest, UpdateKeepsWhatIsNotGiven) {
    struct Row {
        std::vector<std::string> args;  // after "audit update-template"
        // Calls that sit between the listing and the update.
        std::vector<Call> extra;        // between the listing and the update
        // Exact body expected for AuditUpdateTemplate.
        std::string update;
    };
    // Notable rows: -t oneWeek keeps T1's times, --user-type "" sends an empty list, and an empty
    // --name passes the local rules that refuse a one-character name. T2, which has no time range,
    // goes back with "time_range":{} and none of the keys it lacked.
    const Row rows[] = {
        {{"--id", "T1", "--username", "newuser"},
         {},
         R"({"audit_id":"T1","audit_name":"ops","audit_type":"selfDefine","username":"newuser",)" + kT1Lists +
             R"(,"time_range":{"type":"selfDefine",)" + kT1Range + "}}"},
        // A new word keeps the template's two times.
        {{"--id", "T1", "-t", "oneWeek"},
         {},
         R"({"audit_id":"T1","audit_name":"ops","audit_type":"selfDefine","username":"tu",)" + kT1Lists +
             R"(,"time_range":{"type":"oneWeek",)" + kT1Range + "}}"},
        {{"--id", "T1", "-t", "selfDefine", "-s", "1761000000000", "-e", "1761100000000", "--risk-level",
          "low"},
         {},
         R"({"audit_id":"T1","audit_name":"ops","audit_type":"selfDefine","username":"tu",
             "user_types":["networkAdmin","regularUser"],"event_types":["authentication"],"risk_levels":["low"],
             "time_range":{"type":"selfDefine","range":["1761000000000","1761100000000"]}})"},
        // A given name is checked, even an empty or unchanged one.
        {{"--id", "T1", "--name", ""},
         {authCall("AuditCheckTemplateName", R"({"id":"T1","name":""})")},
         R"({"audit_id":"T1","audit_name":"","audit_type":"selfDefine","username":"tu",)" + kT1Lists +
             R"(,"time_range":{"type":"selfDefine",)" + kT1Range + "}}"},
        {{"--id", "T1", "-n", "ops", "--user-type", "", "--event-type", "all"},
         {authCall("AuditCheckTemplateName", R"({"id":"T1","name":"ops"})")},
         R"({"audit_id":"T1","audit_name":"ops","audit_type":"selfDefine","username":"tu","user_types":[],
             "event_types":["all"],"risk_levels":["high","mid"],"time_range":{"type":"selfDefine",)" +
             kT1Range + "}}"},
        // A template without a time range keeps an empty word and no times.
        {{"--id", "T2", "--name", "新名字"},
         {authCall("AuditCheckTemplateName", R"({"id":"T2","name":"新名字"})")},
         R"({"audit_id":"T2","audit_name":"新名字","audit_type":"selfDefine","time_range":{}})"},
    };
    // The expected calls are always the listing, then any name check, then the update; all three
    // replies succeed.
    for (const Row& row : rows) {
        std::vector<std::string> args = {"audit", "update-template"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        // The listing comes first in every update, before any name check.
        std::vector<Call> calls = {authCall("AuditListTemplates")};
        calls.insert(calls.end(), row.extra.begin(), row.extra.end());
        // The update is always the last call.
        calls.push_back(authCall("AuditUpdateTemplate", row.update));
        // args[3] is the id, since every row starts with --id and its value.
        runCase({.args = args,
                 .replies = {{"AuditListTemplates", fake::Reply::ok(kTemplates)},
                             {"AuditCheckTemplateName", fake::Reply::ok()},
                             {"AuditUpdateTemplate", fake::Reply::ok()}},
                 .out = "Successfully updated template with ID '" + args[3] + "'\n",
                 .calls = calls});
    }
}

// Local checks on flags and times fail before any request. Checks on the id and on missing fields
// run after the listing, so those rows expect one listing call. Ids match case-sensitively: "t1"
// does not find T1.
TEST_F(AuditTemplatesTest, UpdateFailures) {
    // Error shown when the id exists but no field flag is given.
    const std::string noFields =
        "no fields were modified. Please specify at least one field to update (e.g., --name, --username, "
        "--user-type, --event-type, --risk-level, --timespan, --start-time, --end-time)";
    // Calls made when the failure is found only after the template list is fetched.
    const std::vector<Call> listed = {authCall("AuditListTemplates")};
    struct Row {
        std::vector<std::string> args;  // after "audit update-template"
        std::vector<std::pair<std::string, fake::Reply>> replies;
        std::string err;
        std::vector<Call> calls;
    };
    // The INTERNAL reply to the name check is still reported as a duplicate name. A failed update
    // has already been sent with the full merged body.
    const Row rows[] = {
        {{"--id", "T1"}, {}, noFields, listed},
        // An unknown id is reported before the missing fields.
        {{"--id", "t1"}, {}, "template with ID 't1' not found", listed},
        {{"--id", "T9", "--username", "x"}, {}, "template with ID 'T9' not found", listed},
        {{}, {}, "required flag(s) \"id\" not set", {}},
        {{"--id", "T1", "-t", "selfDefine"},
         {},
         "time span is self-define. Must set start & end time (13-digit millisecond timestamp)",
         {}},
        {{"--id", "T1", "-s", "1761197787000"},
         {},
         "--start-time (-s) and --end-time (-e) must be specified together",
         {}},
        {{"--id", "T1", "-s", "1761197787000", "-e", "1761897787000"},
         {},
         "when using --start-time (-s) and --end-time (-e), you must set --timespan to 'selfDefine'. Please add: -t selfDefine",
         {}},
        {{"--id", "T1", "--name", "x"}, {}, "template name must be 2-16 characters, got 1 characters", {}},
        {{"--id", "T1", "--risk-level", "high", "--risk-level", "low"},
         {},
         "parameter --risk-level can only be specified once. To specify multiple values, use comma separation, e.g., "
         "--risk-level value1,value2,value3",
         {}},
        {{"--id", "T1", "--name", "taken"},
         {{"AuditCheckTemplateName", fake::Reply::error(grpc::StatusCode::INTERNAL, "lookup failed")}},
         "cannot update template because name is duplicate: lookup failed",
         {authCall("AuditListTemplates"),
          authCall("AuditCheckTemplateName", R"({"id":"T1","name":"taken"})")}},
        {{"--id", "T1", "--username", "x"},
         {{"AuditUpdateTemplate", fake::Reply::error(grpc::StatusCode::PERMISSION_DENIED,
                                                     R"(desc = {"errorMsg":"system template"})")}},
         "template update failed: system template",
         {authCall("AuditListTemplates"),
          authCall("AuditUpdateTemplate", R"({"audit_id":"T1","audit_name":"ops","audit_type":"selfDefine",
              "username":"x",)" + kT1Lists + R"(,"time_range":{"type":"selfDefine",)" +
                                              kT1Range + "}}")}},
    };
    // Each run gets the kTemplates listing put in front of the row's own replies. Rows that never
    // list simply leave it unused.
    for (const Row& row : rows) {
        std::vector<std::string> args = {"audit", "update-template"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        auto replies = row.replies;
        // Inserted at the front, so a row's own entries come after the listing reply.
        replies.insert(replies.begin(), std::pair<std::string, fake::Reply>("AuditListTemplates",
                                                                            fake::Reply::ok(kTemplates)));
        runCase({.args = args, .replies = replies, .err = row.err, .calls = row.calls});
    }
    // When the listing fails, the command stops there, and no name check or update follows.
    runCase({.args = {"audit", "update-template", "--id", "T1", "--username", "x"},
             .replies = {{"AuditListTemplates", fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "busy")}},
             .err = "failed to fetch template list: busy",
             .calls = listed});
}

// Delete sends only the id. It makes no listing call and asks for no confirmation.
TEST_F(AuditTemplatesTest, Delete) {
    // The success line repeats the id without quotes.
    runCase({.args = {"audit", "delete-template", "--id", "10001"},
             .replies = {{"AuditDeleteTemplate", fake::Reply::ok()}},
             .out = "Successfully deleted template id 10001\n",
             .calls = {{authCall("AuditDeleteTemplate", R"({"id":"10001"})")}}});
    // The short -i form works too; the errorMsg from the description follows the "failed to delete
    // template" prefix.
    runCase(
        {.args = {"audit", "delete-template", "-i", "10002"},
         .replies = {{"AuditDeleteTemplate", fake::Reply::error(grpc::StatusCode::PERMISSION_DENIED,
                                                                R"(desc = {"errorMsg":"system template"})")}},
         .err = "failed to delete template: system template",
         .calls = {{authCall("AuditDeleteTemplate", R"({"id":"10002"})")}}});
    // The missing required flag is reported by flag parsing, before any request.
    runCase({.args = {"audit", "delete-template"},
             .err = "required flag(s) \"id\" not set",
             .calls = std::vector<Call>{}});
}

}  // namespace
}  // namespace e2e
