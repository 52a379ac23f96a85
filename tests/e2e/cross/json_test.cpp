// --json on the read commands: the Manager's reply as one JSON document.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_case.h"
#include "manager/web-manager/message.pb.h"

namespace e2e {
namespace {

namespace gp = google::protobuf;
// Ordered: the document's keys must come in the schema's order.
using Json = nlohmann::ordered_json;

class JsonTest : public CliTest {
protected:
    // Runs args against the scripted replies; stdout must be exactly one
    // line of JSON, which is returned parsed.
    Json runForJSON(const std::vector<std::string>& args,
                    std::vector<std::pair<std::string, fake::Reply>> replies) {
        RunResult r = run({.args = args, .replies = std::move(replies)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The output must end in a newline and hold no other, so "{}\n" passes while a
        // pretty-printed document, a second document or a notice line after the first one fails.
        EXPECT_TRUE(!r.out.empty() && r.out.back() == '\n' &&
                    std::count(r.out.begin(), r.out.end(), '\n') == 1)
            << "not one line: " << r.out;
        // With exceptions off, text that is not JSON gives a discarded value instead of throwing,
        // so the next line reports it with the raw output and the test goes on.
        Json doc = Json::parse(r.out, nullptr, /*allow_exceptions=*/false);
        EXPECT_FALSE(doc.is_discarded()) << r.out;
        return doc;
    }
};

// What an empty reply of the method's type must print: every field, in
// schema order, at its default; sub-messages null, lists empty.
Json emptyDocument(const std::string& method) {
    // Looks the method up by its fully qualified name in the generated descriptor pool, which
    // holds the types compiled into this test.
    const gp::MethodDescriptor* found = gp::DescriptorPool::generated_pool()->FindMethodByName(
        "manager.v25.web_manager.KovaManager." + method);
    // An unknown name records a failure and yields null, which the caller's comparison then
    // rejects, rather than dereferencing a null descriptor.
    if (found == nullptr) {
        ADD_FAILURE() << "no method " << method;
        return nullptr;
    }
    // Only the reply type's top-level fields are built: sub-messages are null in an empty reply,
    // so nothing needs to recurse.
    const gp::Descriptor& type = *found->output_type();
    Json doc = Json::object();
    // Fields come in declaration order and ordered_json keeps insertion order, so the expected
    // keys follow the schema.
    for (int i = 0; i < type.field_count(); ++i) {
        const gp::FieldDescriptor& field = *type.field(i);
        Json value;
        // The map test must come first because protobuf map fields are also repeated and would
        // otherwise become arrays; repeated message fields likewise reach the array branch before
        // the message one. Enums print as the name of their default value, and the remaining
        // numeric types (32-bit integers, float, double) as 0.
        if (field.is_map())
            value = Json::object();
        else if (field.is_repeated())
            value = Json::array();
        else if (field.cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE)
            value = nullptr;
        else if (field.cpp_type() == gp::FieldDescriptor::CPPTYPE_STRING)
            value = "";
        else if (field.cpp_type() == gp::FieldDescriptor::CPPTYPE_BOOL)
            value = false;
        else if (field.cpp_type() == gp::FieldDescriptor::CPPTYPE_ENUM)
            value = field.default_value_enum()->name();
        // 64-bit integers are strings in the mapping.
        else if (field.cpp_type() == gp::FieldDescriptor::CPPTYPE_INT64 ||
                 field.cpp_type() == gp::FieldDescriptor::CPPTYPE_UINT64)
            value = "0";
        else
            value = 0;
        // Keys use the field's name as written in the schema, such as "page_size", not the
        // lowerCamel JSON name, so the command is expected to print the schema's names.
        doc[field.name()] = value;
    }
    return doc;
}

// Each row pairs a read command with the method it calls; the fake answers with an empty reply,
// and the document must still list every field at its default.
TEST_F(JsonTest, EveryReadCommandPrintsTheWholeShapeOfAnEmptyReply) {
    struct Row {
        std::vector<std::string> args;
        std::string method;
    };
    const std::vector<Row> rows = {
        {{"user", "list"}, "RegularUserList"},
        {{"user", "admin-list"}, "AdminUserList"},
        {{"user", "info", "-u", "alice"}, "UserGet"},
        {{"user", "admin-info"}, "AdminUserInfo"},
        {{"user-group", "list"}, "UserGroupList"},
        {{"device", "list", "-u", "alice"}, "DeviceList"},
        {{"network", "list"}, "NetworkList"},
        {{"network-group", "list"}, "NetworkGroupList"},
        {{"service-node", "list"}, "ServiceNodeList"},
        {{"service-node", "info", "--id", "n1"}, "ServiceNodeGetInfo"},
        {{"service-node", "version", "--id", "n1"}, "ServiceNodeGetVersionInfo"},
        {{"service-node", "error-info", "--id", "n1"}, "ServiceNodeGetErrorInfo"},
        {{"audit", "event-num"}, "AuditGetEventCount"},
        {{"audit", "event-trend"}, "AuditGetEventTrend"},
        {{"audit", "event-distribution"}, "AuditGetEventDistribution"},
        {{"audit", "risk-level-distribution"}, "AuditGetRiskLevelDistribution"},
        {{"audit", "user-distribution"}, "AuditGetUserDistribution"},
        {{"audit", "top-user"}, "AuditGetTopUsers"},
        {{"audit", "time-trend"}, "AuditGetReportTimeTrend"},
        {{"audit", "log"}, "AuditListLogs"},
        {{"audit", "templates"}, "AuditListTemplates"},
        {{"config"}, "ManagerGetConfiguration"},
        {{"manager-version"}, "ManagerGetVersion"},
        {{"list-encryption"}, "ManagerListEncryptionAlgorithms"},
        {{"auth", "list-login-methods"}, "AuthListLoginMethods"},
        {{"auth", "list-phone-countries"}, "AuthListPhoneCountries"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = row.args;
        args.push_back("--json");
        // Names the method in any failure, since every row shares the one assertion below.
        SCOPED_TRACE(row.method);
        EXPECT_EQ(runForJSON(args, {{row.method, fake::Reply::ok()}}), emptyDocument(row.method));
    }
}

// The reply gives total, page and page_size as JSON numbers; the document must print them as
// strings ("3"), fill the fields the reply left out with defaults and keep schema order, while
// 32-bit counts such as avail_service_num stay numbers.
TEST_F(JsonTest, ListPrintsThePageAsTheManagerSentIt) {
    const Json doc = runForJSON({"network", "list", "--page", "2", "--page-size", "2", "--json"},
                                {{"NetworkList", fake::Reply::ok(R"({"total":3,"page":2,"page_size":2,
                       "networks":[{"id":"n3","name":"lab","routed_networks":["10.0.0.0/24"],"avail_service_num":1,
                                    "total_service_num":2,"encryption_algo":"SM4","obfuscation":true}],
                       "filter_network_groups":[{"id":"g1","label":"office"}]})")}});
    EXPECT_EQ(doc, Json::parse(R"({"total":"3","page":"2","page_size":"2",
        "networks":[{"id":"n3","name":"lab","prop":"","network_group_id":"","network_group_name":"",
                     "avail_service_num":1,"total_service_num":2,"routed_networks":["10.0.0.0/24"],
                     "encryption_algo":"SM4","name_servers":[],"domains":[],"obfuscation":true}],
        "filter_network_groups":[{"id":"g1","label":"office"}]})"));
    // The request is the one the table view sends.
    const auto calls = manager()->calls();
    // The command makes exactly one call, whose body sameRequest compares with the expected JSON,
    // explaining any mismatch in difference.
    ASSERT_EQ(calls.size(), 1u);
    std::string difference;
    EXPECT_TRUE(fake::FakeManager::sameRequest("NetworkList", R"({"page":2,"page_size":2})", calls[0].json,
                                               &difference))
        << difference;
}

// The document is written as the pages arrive: after a failed page what
// came before stays, cut short, beside the error.
TEST_F(JsonTest, ListAllPrintsTheFirstReplyWithEveryItem) {
    // Builds a page holding one network; total is a parameter so the test can show which page's
    // total the document keeps.
    const auto networks = [](int page, int total, const std::string& network, const std::string& filter) {
        return fake::Reply::ok(R"({"total":)" + std::to_string(total) + R"(,"page":)" + std::to_string(page) +
                               R"(,"page_size":1,"networks":[)" + network + R"(],"filter_network_groups":[)" +
                               filter + "]}");
    };
    // Page 1 claims two networks, so with --page-size 1 a second page is requested.
    const auto first = networks(1, 2, R"({"id":"n1","name":"lab"})", R"({"id":"g1","label":"office"})");
    // The network fields the replies leave out, in schema order, as they follow id and name in
    // each printed entry.
    const std::string defaults =
        R"("prop":"","network_group_id":"","network_group_name":"","avail_service_num":0,)"
        R"("total_service_num":0,"routed_networks":[],"encryption_algo":"","name_servers":[],"domains":[],)"
        R"("obfuscation":false)";
    // Everything printed up to the end of the first network, with no closing brackets: what stands
    // on stdout when the second page fails.
    const std::string head =
        R"({"total":"2","page":"1","page_size":"1","networks":[{"id":"n1","name":"lab",)" + defaults + "}";
    const std::vector<std::string> args = {"network", "list", "--all", "--page-size", "1", "--json"};
    // In "every page" the second reply says total 3 and names group g2, yet the document keeps
    // page 1's total "2" and filter group g1 and takes only network n2 from page 2. In "a failed
    // page" stdout is head with no newline, and the error drops the "desc = " prefix of the status
    // message.
    runCases({
        {"every page",
         {.args = args,
          .replies = {{"NetworkList", first},
                      {"NetworkList",
                       networks(2, 3, R"({"id":"n2","name":"hq"})", R"({"id":"g2","label":"other"})")}},
          .out = head + R"(,{"id":"n2","name":"hq",)" + defaults +
                 R"(}],"filter_network_groups":[{"id":"g1","label":"office"}]})" + "\n"}},
        {"a failed page",
         {.args = args,
          .replies = {{"NetworkList", first},
                      {"NetworkList",
                       fake::Reply::error(grpc::StatusCode::INTERNAL, "desc = database busy")}},
          .out = head,
          .err = "failed to get network list: database busy"}},
    });
}

// Unset sub-messages (config, total_disk, bps) print as null and unset lists as [], while string
// fields such as cores and timestamp keep their quotes.
TEST_F(JsonTest, InfoShowsAbsentSubMessagesAsNullAndReadsBack) {
    const std::string reply = R"({"id":"n1","status":"online","turn":true,
        "system_status":{"hostname":"h1","cores":"4","cpu":[{"timestamp":"1700000000000","data":0.5}],
                         "total_mem":{"unit":"GB","data":16}}})";
    const Json doc = runForJSON({"service-node", "info", "--id", "n1", "--json"},
                                {{"ServiceNodeGetInfo", fake::Reply::ok(reply)}});
    EXPECT_EQ(doc, Json::parse(R"({"id":"n1","status":"online","sys_warning":false,"error_status":false,
        "version_update":false,"turn":true,"config":null,
        "system_status":{"hostname":"h1","ip":"","cores":"4",
                         "cpu":[{"timestamp":"1700000000000","data":0.5}],"total_disk":null,"disk":[],"load":[],
                         "total_mem":{"unit":"GB","data":16},"mem":[],"bps":null}})"));

    // null reads back as "not set": the document is the reply, nothing more.
    manager::v25::web_manager::ServiceNode::Info sent, printed;
    // Parses the reply and the printed document into the same message type; their equality shows
    // the defaults and nulls added in printing carry nothing of their own.
    ASSERT_TRUE(gp::util::JsonStringToMessage(reply, &sent).ok());
    ASSERT_TRUE(gp::util::JsonStringToMessage(doc.dump(), &printed).ok());
    EXPECT_TRUE(gp::util::MessageDifferencer::Equals(sent, printed)) << printed.DebugString();
    // null must parse back as an unset field, not as an empty message, or has_config would be
    // true.
    EXPECT_FALSE(printed.has_config());
    EXPECT_FALSE(printed.system_status().has_total_disk());
}

// 64-bit figures come out quoted: top-user's value 5 prints as "5", and event-num's missing
// alarm_event_num as "0".
TEST_F(JsonTest, StatisticsPrintTheRawFiguresAndNoNotice) {
    // Shares as fractions of 1, an absent section as null: not the
    // percentages of the table view.
    EXPECT_EQ(
        runForJSON(
            {"audit", "event-distribution", "--json"},
            {{"AuditGetEventDistribution",
              fake::Reply::ok(
                  R"({"all":{"authentication":0.5,"network_management":0.25,"service_access":0.125}})")}}),
        Json::parse(R"({"all":{"authentication":0.5,"network_management":0.25,"user_management":0,
                                     "service_management":0,"config_management":0,"service_access":0.125},
                              "alarm":null})"));
    // The Manager's order, where the table sorts by count.
    EXPECT_EQ(
        runForJSON({"audit", "top-user", "--json"},
                   {{"AuditGetTopUsers",
                     fake::Reply::ok(
                         R"({"alarms":[{"audit_name":"bob","value":1},{"audit_name":"amy","value":5}]})")}}),
        Json::parse(R"({"alarms":[{"audit_name":"bob","value":"1"},{"audit_name":"amy","value":"5"}]})"));
    // Explicit times without "selfDefine": still sent, but the notice would
    // break the document, so it is left out.
    runCase({.args = {"audit", "event-num", "-s", "1761197787000", "-e", "1761197788000", "--json"},
             .replies = {{"AuditGetEventCount", fake::Reply::ok(R"({"event_num":7})")}},
             .out = "{\"event_num\":\"7\",\"alarm_event_num\":\"0\"}\n",
             .calls = {{authCall("AuditGetEventCount",
                                 R"({"type":"threeDay","range":["1761197787000","1761197788000"]})")}}});
    // With -s and -e on audit log the whole of stdout is the empty document and its newline, so no
    // notice is written beside it.
    runCase({.args = {"audit", "log", "-s", "1761197787000", "-e", "1761197788000", "--json"},
             .replies = {{"AuditListLogs", fake::Reply::ok()}},
             .out = emptyDocument("AuditListLogs").dump() + "\n"});
}

// Each case expects the message the command gives without --json, so the flag changes only how a
// successful reply is printed.
TEST_F(JsonTest, ChecksAndFailuresAreUnchanged) {
    // Only total matters for the range check: 4 networks at page size 2 make 2 pages, so page 3 is
    // refused after the one call.
    const fake::Reply fourNetworks = fake::Reply::ok(R"({"total":4,"networks":[{"id":"n1"}]})");
    runCases({
        {"page past the end",
         {.args = {"network", "list", "--page", "3", "--page-size", "2", "--json"},
          .replies = {{"NetworkList", fourNetworks}},
          .err = "page number 3 is out of range. Total pages: 2 (Total networks: 4, Page size: 2)"}},
        {"page 2 of nothing",
         {.args = {"network-group", "list", "--page", "2", "--json"},
          .replies = {{"NetworkGroupList", fake::Reply::ok(R"({"total":0})")}},
          .err = "page number 2 is out of range. No network groups found"}},
        {"page 0",
         {.args = {"audit", "log", "--page", "0", "--json"},
          .err = "page number must be >= 1, got 0",
          .calls = {{}}}},
        {"pre-run check",
         {.args = {"user", "list", "--type", "boss", "--json"},
          .err = "invalid user type 'boss'. Must be one of: 'regularUser', 'shortTermUser'",
          .calls = {{}}}},
        {"required flag",
         {.args = {"service-node", "info", "--json"},
          .err = R"(required flag(s) "id" not set)",
          .calls = {{}}}},
        {"not signed in",
         {.args = {"config", "--json"},
          .tokens = std::nullopt,
          .err = "please login to your admin account first",
          .calls = {{}}}},
        {"Manager refuses",
         {.args = {"audit", "time-trend", "--json"},
          .replies = {{"AuditGetReportTimeTrend",
                       fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED,
                                          R"(desc = {"errorReason":"token expired"})")}},
          .err = "failed to get audit time trend: token expired"}},
        {"not on a write command",
         {.args = {"network", "update", "--id", "n1", "--json"},
          .err = "unknown flag: --json",
          .calls = {{}}}},
    });
}

// The help line of --json with its usage text, or "" when there is none.
// The help line of the flag (--json, --jq), or "" when the help has none.
std::string flagLine(const std::string& help, const std::string& flag) {
    // Reads the help line by line and skips leading spaces; a line counts only if its text starts
    // with the flag and a space, so "--json" does not match "--jsonx" and a line that begins "-j,
    // --json" is not found.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, flag.size() + 1, flag + " ") == 0) return line;
    }
    return "";
}
std::string jsonFlagLine(const std::string& help) { return flagLine(help, "--json"); }

TEST_F(JsonTest, HelpListsTheFlagOnlyOnReadCommands) {
    // Help must work with the Manager down and exit with 0; the lambda returns stdout, where the
    // help is written.
    auto help = [this](std::vector<std::string> args) {
        args.push_back("--help");
        RunResult r = run({.args = args, .managerDown = true});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    // The leading spaces are the gap after the flag column, so ends_with checks the usage is the
    // whole description and not the tail of a longer one.
    const std::string usage = "   print the Manager's reply as JSON";
    // On these commands --jq's description must end with "(implies --json)".
    for (const std::string& text : {help({"network", "list"}), help({"config"})}) {
        EXPECT_TRUE(jsonFlagLine(text).ends_with(usage)) << text;
        EXPECT_TRUE(flagLine(text, "--jq").ends_with("(implies --json)")) << text;
    }
    // audit log's --json usage carries an extra note about --all and --follow, checked in full.
    const std::string logLine = jsonFlagLine(help({"audit", "log"}));
    EXPECT_TRUE(
        logLine.ends_with("   print the Manager's reply as JSON (with --all, page 1's reply holding "
                          "every entry; with --follow, one entry per line)"))
        << logLine;
    // Write commands, and commands with no Manager reply to print, must offer neither flag.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"network", "create"},
                                                                                      {"user", "reset-pwd"},
                                                                                      {"audit", "export-log"},
                                                                                      {"auth", "totp-qrcode"},
                                                                                      {"version"}}) {
        const std::string text = help(args);
        // args[0] and args.back() name the command in the failure; for "version" they are the same
        // word.
        EXPECT_EQ(jsonFlagLine(text), "") << args[0] << " " << args.back();
        EXPECT_EQ(flagLine(text, "--jq"), "") << args[0] << " " << args.back();
    }
}

}  // namespace
}  // namespace e2e
