// state export: every page of each kind, in the order of the file's
// sections, written sorted whatever order the Manager lists in; to standard
// output or the file -o names; refused where the Manager has what no state
// file can say.
#include <filesystem>

#include "cli_case.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Fixture for state export; cases give the list replies in the order the export requests them.
class StateExportTest : public CliTest {};

using Replies = std::vector<std::pair<std::string, fake::Reply>>;

// Expected list request for one page, with page and page_size as JSON strings and the size fixed
// at 2 to match --page-size 2. more must begin with a comma, since it goes in before the closing
// brace; page 2 of users gives {"page":"2","page_size":"2","account_type":[...]}.
Call pageCall(const std::string& method, int page, const std::string& more = "") {
    return authCall(method, R"({"page":")" + std::to_string(page) + R"(","page_size":"2")" + more + "}");
}

// Extra fields of every user list request, which asks only for regular and short-term accounts.
const std::string kUserTypes = R"(,"account_type":["regularUser","shortTermUser"])";

// A small setup over two pages where a kind has more than two entries,
// listed in no particular order; a service node that has not reported its
// settings has no name and stays out.
const Replies kSmallSetup = {
    {"NetworkGroupList",
     fake::Reply::ok(
         R"({"total":"3","network_groups":[{"id":"ng2","name":"office"},{"id":"ng1","name":"lab"}]})")},
    {"NetworkGroupList", fake::Reply::ok(R"({"total":"3","network_groups":[{"id":"ng3","name":"empty"}]})")},
    {"NetworkList", fake::Reply::ok(R"({"total":"1","networks":[{"id":"n1","name":"lab-net",
        "network_group_id":"ng1","network_group_name":"lab","routed_networks":["10.2.0.0/16","10.1.0.0/16"],
        "encryption_algo":"chacha20-poly1305","domains":["lab.example.com"],"obfuscation":false}]})")},
    {"UserGroupList", fake::Reply::ok(R"({"total":"1","user_groups":[{"group_name":"staff",
        "network_groups":[{"id":"ng2","name":"office"},{"id":"ng1","name":"lab"}],"group_users":["bob","alice"],
        "access_control":[{"name":"default","enabled":true,
          "time_rule":{"weekdays":[true,false,false,false,true,false,false],"start_time":"08:00:00",
                       "end_time":"18:00:00"},
          "traffic_rule":{"limit_type":"unlimited","period_length":"1","period_unit":"month",
                          "traffic_limit_bytes":"10737418240"}}]}]})")},
    {"RegularUserList", fake::Reply::ok(R"({"total":"3","users":[
        {"username":"carol","account_type":"shortTermUser","expire_at":"1814313600","device_limit":1},
        {"username":"bob","user_group":["staff"],"account_type":"regularUser","device_limit":3,
         "enforced_mfa":true}]})")},
    {"RegularUserList", fake::Reply::ok(R"({"total":"3","users":[
        {"username":"alice","user_group":["staff"],"account_type":"regularUser","device_limit":5}]})")},
    {"ServiceNodeList", fake::Reply::ok(R"({"total":"2","service_nodes":[{"id":"s2","status":"pending"},
        {"id":"s1","config":{"service_name":"edge-1","service_address":"203.0.113.5","port_range_start":"40000",
         "port_range_end":"40100","joined_networks":["n1"]}}]})")},
};

// Requests the export makes for kSmallSetup, in the order of the file's sections. Network groups
// and users each take two pages, because their total of 3 at 2 a page needs a second page; every
// other kind takes one.
const std::vector<Call> kSmallSetupCalls = {
    pageCall("NetworkGroupList", 1),
    pageCall("NetworkGroupList", 2),
    pageCall("NetworkList", 1),
    pageCall("UserGroupList", 1),
    pageCall("RegularUserList", 1, kUserTypes),
    pageCall("RegularUserList", 2, kUserTypes),
    pageCall("ServiceNodeList", 1),
};

// Each section is sorted by name, and so are lists such as routed networks and a group's network
// groups, with ids replaced by names. Weekday flags begin with Monday, so
// [true,false,false,false,true,...] gives monday and friday. 10737418240 bytes divided by 1048576
// give 10240 MB. expire_at seconds become a UTC timestamp, and a user without one gets 'never'.
// Node s2, which has no config, is absent, and group_users are not written.
const std::string kSmallSetupFile =
    "# The Manager's access setup, as kovacli state export writes it\n"
    "network-groups:\n"
    "  empty: {}\n"
    "  lab: {}\n"
    "  office: {}\n"
    "networks:\n"
    "  lab-net:\n"
    "    network-group: lab\n"
    "    routed-networks:\n"
    "      - 10.1.0.0/16\n"
    "      - 10.2.0.0/16\n"
    "    encryption: chacha20-poly1305\n"
    "    name-servers: []\n"
    "    domains:\n"
    "      - lab.example.com\n"
    "    obfuscation: false\n"
    "user-groups:\n"
    "  staff:\n"
    "    network-groups:\n"
    "      - lab\n"
    "      - office\n"
    "    access-control:\n"
    "      name: default\n"
    "      enabled: true\n"
    "      weekdays:\n"
    "        - monday\n"
    "        - friday\n"
    "      start-time: \"08:00:00\"\n"
    "      end-time: \"18:00:00\"\n"
    "      limit-type: unlimited\n"
    "      period: 1\n"
    "      period-unit: month\n"
    "      traffic-limit-mb: 10240\n"
    "users:\n"
    "  alice:\n"
    "    group: staff\n"
    "    type: regularUser\n"
    "    expires: never\n"
    "    device-limit: 5\n"
    "    enforced-mfa: false\n"
    "  bob:\n"
    "    group: staff\n"
    "    type: regularUser\n"
    "    expires: never\n"
    "    device-limit: 3\n"
    "    enforced-mfa: true\n"
    "  carol:\n"
    "    group: \"\"\n"
    "    type: shortTermUser\n"
    "    expires: \"2027-06-30T00:00:00Z\"\n"
    "    device-limit: 1\n"
    "    enforced-mfa: false\n"
    "service-nodes:\n"
    "  edge-1:\n"
    "    address: \"203.0.113.5\"\n"
    "    port-range-start: 40000\n"
    "    port-range-end: 40100\n"
    "    port-auto-change: false\n"
    "    joined-networks:\n"
    "      - lab-net\n";

// The replies arrive in the order of kSmallSetup, out of name order, and the output must still
// equal kSmallSetupFile.
TEST_F(StateExportTest, WritesEveryPageOfEachKindSorted) {
    runCase({.args = {"state", "export", "--page-size", "2"},
             .replies = kSmallSetup,
             .out = kSmallSetupFile,
             .calls = kSmallSetupCalls});
}

// With -o the file holds the text that standard output would have held, stdout reports only the
// canonical path, and the file gets mode 0644.
TEST_F(StateExportTest, WritesTheFileOutputNames) {
    const RunResult r =
        run({.args = {"state", "export", "--page-size", "2", "-o", "state.yaml"}, .replies = kSmallSetup});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string path = (fs::canonical(workDir()) / "state.yaml").string();
    EXPECT_EQ(r.out, "Successfully exported state to file: " + path + "\n");
    EXPECT_EQ(fileContent(path), kSmallSetupFile);
    EXPECT_EQ(
        fs::status(path).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// The file names each object by its name: two of one name could not be told
// apart, and the export says which they are.
TEST_F(StateExportTest, RefusesTwoObjectsOfOneName) {
    // A reply with only a total of 0 stands for an empty kind, so each case can reach the kind it
    // tests.
    const fake::Reply noGroups = fake::Reply::ok(R"({"total":"0"})");
    // With no --page-size the request asks for 500 a page. The export stops at the first kind with
    // a clash, so the network groups case expects that single request. The message names the first
    // and the later id that share the name, here ng1 and ng3.
    runCases({
        {"network groups",
         {.args = {"state", "export"},
          .replies = {{"NetworkGroupList", fake::Reply::ok(R"({"total":"3","network_groups":[
              {"id":"ng1","name":"lab"},{"id":"ng2","name":"office"},{"id":"ng3","name":"lab"}]})")}},
          .err =
              "two network groups are named 'lab' (ids ng1 and ng3): rename one, as the state file knows them "
              "by name",
          .calls = {{authCall("NetworkGroupList", R"({"page":"1","page_size":"500"})")}}}},
        {"networks",
         {.args = {"state", "export"},
          .replies = {{"NetworkGroupList", noGroups},
                      {"NetworkList", fake::Reply::ok(R"({"total":"2","networks":[
                          {"id":"n1","name":"lab-net"},{"id":"n2","name":"lab-net"}]})")}},
          .err =
              "two networks are named 'lab-net' (ids n1 and n2): rename one, as the state file knows them by "
              "name"}},
        {"service nodes",
         {.args = {"state", "export"},
          .replies = {{"NetworkGroupList", noGroups},
                      {"NetworkList", noGroups},
                      {"UserGroupList", noGroups},
                      {"RegularUserList", noGroups},
                      {"ServiceNodeList", fake::Reply::ok(R"({"total":"2","service_nodes":[
                          {"id":"s1","config":{"service_name":"edge"}},
                          {"id":"s2","config":{"service_name":"edge"}}]})")}},
          .err =
              "two service nodes are named 'edge' (ids s1 and s2): rename one, as the state file knows them by "
              "name"}},
    });
}

TEST_F(StateExportTest, RefusesWhatTheFileCannotHold) {
    // Reply for each kind that comes before the one under test.
    const fake::Reply none = fake::Reply::ok(R"({"total":"0"})");
    // Each refusal names the object and what the file format cannot express: the count of rules,
    // the user's groups listed in brackets, or a joined network id that is not among the listed
    // networks.
    runCases({
        {"a user group with two rules",
         {.args = {"state", "export"},
          .replies = {{"NetworkGroupList", none},
                      {"NetworkList", none},
                      {"UserGroupList", fake::Reply::ok(R"({"total":"1","user_groups":[
                          {"group_name":"staff","access_control":[{"name":"day"},{"name":"night"}]}]})")}},
          .err = "user group 'staff' has 2 access-control rules; the state file holds one"}},
        {"a user in two groups",
         {.args = {"state", "export"},
          .replies = {{"NetworkGroupList", none},
                      {"NetworkList", none},
                      {"UserGroupList", none},
                      {"RegularUserList", fake::Reply::ok(R"({"total":"1","users":[
                          {"username":"bob","user_group":["ops","staff"]}]})")}},
          .err = "user 'bob' is in 2 user groups ([ops staff]); the state file holds one"}},
        {"a node in a network the Manager does not list",
         {.args = {"state", "export"},
          .replies = {{"NetworkGroupList", none},
                      {"NetworkList", none},
                      {"UserGroupList", none},
                      {"RegularUserList", none},
                      {"ServiceNodeList", fake::Reply::ok(R"({"total":"1","service_nodes":[
                          {"id":"s1","config":{"service_name":"edge","joined_networks":["n9"]}}]})")}},
          .err = "service node 'edge' joins network 'n9', which the Manager does not list"}},
    });
}

// A failed listing ends the export in the list command's words, and nothing
// is written.
TEST_F(StateExportTest, AFailedListingIsTheError) {
    // A listing failure that comes after a successful listing exits 1, prints nothing on stdout,
    // and leaves no state.yaml behind.
    const RunResult r =
        run({.args = {"state", "export", "-o", "state.yaml"},
             .replies = {{"NetworkGroupList", fake::Reply::ok(R"({"total":"0"})")},
                         {"NetworkList", fake::Reply::error(grpc::StatusCode::INTERNAL, "desc = boom")}}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(isErrorLine(r.err, "failed to get network list: boom"));
    EXPECT_FALSE(fs::exists(workDir() / "state.yaml"));
}

// An empty -o and a page size of 0 both fail before any request, and the message gives '-' as the
// way to ask for standard output.
TEST_F(StateExportTest, RefusesAnEmptyOutputAndPageSize) {
    runCases({
        {"empty output",
         {.args = {"state", "export", "-o", ""},
          .err = "invalid --output \"\": want a file path, or - for standard output",
          .calls = {{}}}},
        {"page size 0",
         {.args = {"state", "export", "--page-size", "0"},
          .err = "page size must be >= 1, got 0",
          .calls = {{}}}},
    });
}

}  // namespace
}  // namespace e2e
