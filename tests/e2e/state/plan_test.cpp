// kovacli state plan against the fake Manager: what it reads (list calls
// alone), what it shows and its exit status.
#include <fstream>

#include "cli_case.h"

namespace e2e {
namespace {

// The fixture adds nothing to CliTest; every test here drives the CLI through its run helpers
// against the fake Manager and the test's work directory.
class StatePlanTest : public CliTest {};

// The Manager's setup: network groups lab and office, network lab-net in
// lab, user group staff, users alice and erin in it, service node edge-1
// joined to lab-net.
const std::pair<std::string, fake::Reply> kNetworkGroups{
    "NetworkGroupList",
    fake::Reply::ok(
        R"({"total":"2","network_groups":[{"id":"g1","name":"lab"},{"id":"g2","name":"office"}]})")};
// lab-net's group, routed network and domain are what kInSync repeats. The encryption-spelling
// case below compares the file's mixed-case name against this lower-case one.
const std::pair<std::string, fake::Reply> kNetworks{
    "NetworkList",
    fake::Reply::ok(R"({"total":"1","networks":[{"id":"n1","name":"lab-net","network_group_id":"g1",
        "network_group_name":"lab","routed_networks":["10.1.0.0/16"],"encryption_algo":"chacha20-poly1305",
        "domains":["lab.example.com"]}]})")};
// Staff is tied to network group lab by id g1 and holds alice and erin, so the in-sync file's
// "network-groups: [lab]" under staff and erin's "group: staff" give no change.
const std::pair<std::string, fake::Reply> kUserGroups{
    "UserGroupList", fake::Reply::ok(R"({"total":"1","user_groups":[{"group_name":"staff",
        "network_groups":[{"id":"g1","name":"lab"}],"group_users":["alice","erin"]}]})")};
// Both users have device limit 3. kChanges raises alice to 5, which gives the "device limit 3 ->
// 5" line. Erin, absent from kChanges, is the user that is kept, or deleted under --prune.
const std::pair<std::string, fake::Reply> kUsers{"RegularUserList", fake::Reply::ok(R"({"total":"2","users":[
        {"username":"alice","user_group":["staff"],"account_type":"regularUser","device_limit":3},
        {"username":"erin","user_group":["staff"],"account_type":"regularUser","device_limit":3}]})")};
// joined_networks holds the id n1 while the file names lab-net. The service-node case reads the
// network list as well, as its expected calls show. Ports come back as strings, yet the file's
// plain 40000 counts as no change.
const std::pair<std::string, fake::Reply> kServiceNodes{
    "ServiceNodeList", fake::Reply::ok(R"({"total":"1","service_nodes":[{"id":"s1","config":{
        "service_name":"edge-1","service_address":"203.0.113.5","port_range_start":"40000",
        "port_range_end":"40100","joined_networks":["n1"]}}]})")};

// Cases hand this whole set to the fake even when the plan reads only some lists; the expected
// calls, not the replies, say which lists a plan walked.
const std::vector<std::pair<std::string, fake::Reply>> kManager{kNetworkGroups, kNetworks, kUserGroups,
                                                                kUsers, kServiceNodes};

// The one walk of each kind: page 1 of 500, every page read.
const Call kListNetworkGroups = authCall("NetworkGroupList", R"({"page":1,"page_size":500})");
// Each walk is expected as a single request for page 1. Every reply's total fits in one page of
// 500, so no second page is asked for.
const Call kListNetworks = authCall("NetworkList", R"({"page":1,"page_size":500})");
const Call kListUserGroups = authCall("UserGroupList", R"({"page":1,"page_size":500})");
// The user walk asks for both account types, so short-term users are compared as well as regular
// ones.
const Call kListUsers = authCall(
    "RegularUserList", R"({"page":1,"page_size":500,"account_type":["regularUser","shortTermUser"]})");
// Only the "in sync" and "service nodes are kept" cases expect this walk, since they are the only
// files with a service-nodes section.
const Call kListServiceNodes = authCall("ServiceNodeList", R"({"page":1,"page_size":500})");

// The Manager's setup as the file writes it, fields the Manager fills in
// left out or written in another order.
constexpr const char* kInSync = R"(network-groups:
  office: {}
  lab:
networks:
  lab-net:
    network-group: lab
    routed-networks: [10.1.0.0/16]
    name-servers: []
    domains: [lab.example.com]
user-groups:
  staff:
    network-groups: [lab]
users:
  erin: {group: staff}
  alice: {device-limit: 3, type: regularUser, expires: never}
service-nodes:
  edge-1:
    joined-networks: [lab-net]
    port-range-start: 40000
)";

// The file leaves lab unchanged, adds new-lab, moves lab-net to new-lab with one more domain, and
// raises alice's limit. "enforced-mfa: false" gives no change line, since alice's reply carries no
// enforced_mfa field. Office and erin are missing from the file, so they are reported as kept or
// pruned.
constexpr const char* kChanges = R"(network-groups:
  lab: {}
  new-lab: {}
networks:
  lab-net: {network-group: new-lab, domains: [lab.example.com, dev.example.com]}
users:
  alice: {device-limit: 5, enforced-mfa: false}
)";

// Creates come first, then changes, then the kept objects indented by two spaces. Domains print
// sorted, so dev comes before lab. The total counts new-lab as the 1 create and lab-net and alice
// as the 2 changes; kept objects are not counted.
constexpr const char* kChangesOut =
    "+ network-group new-lab\n"
    "~ network lab-net: network group lab -> new-lab, domains [lab.example.com] -> [dev.example.com "
    "lab.example.com]\n"
    "~ user alice: device limit 3 -> 5\n"
    "  network-group office: not in the file, kept\n"
    "  user erin: not in the file, kept\n"
    "1 to create, 2 to change, 0 to delete\n";

// The same plan with the kept lines turned into deletes. These are listed user first, then network
// group, the reverse of the kind order the kept lines use.
constexpr const char* kPruneOut =
    "+ network-group new-lab\n"
    "~ network lab-net: network group lab -> new-lab, domains [lab.example.com] -> [dev.example.com "
    "lab.example.com]\n"
    "~ user alice: device limit 3 -> 5\n"
    "- user erin (prune)\n"
    "- network-group office (prune)\n"
    "1 to create, 2 to change, 2 to delete\n";

// A plan with steps exits 2, while the "No changes" cases leave .exit unset. In every case the
// expected calls hold only List requests.
TEST_F(StatePlanTest, ShowsWhatWouldChangeAndSendsNothing) {
    // kChanges has only network-groups, networks and users sections, so only those three lists are
    // walked; user groups and service nodes are never read.
    const std::vector<Call> listsForChanges{kListNetworkGroups, kListNetworks, kListUsers};
    // "{{}}" expects no call at all, so an empty file reads nothing. Cases without .calls leave
    // the calls unchecked. Over --max-deletes, the plan is still printed and then refused, because
    // 2 deletes exceed 1. Checking erin's group needs only the user-group and user lists. A
    // service node missing from the Manager is an error, since nodes are never created. The failed
    // walk stops after its first call, and its message keeps only the text after "desc = ".
    runCases({
        {"in sync",
         {.args = {"state", "plan", "-f", "-"},
          .stdinText = kInSync,
          .replies = kManager,
          .out = "No changes: the Manager matches <stdin>.\n",
          .calls = {{kListNetworkGroups, kListNetworks, kListUserGroups, kListUsers, kListServiceNodes}}}},
        {"an empty file manages nothing and reads nothing",
         {.args = {"state", "plan", "-f", "-"},
          .stdinText = "{}\n",
          .out = "No changes: the Manager matches <stdin>.\n",
          .calls = {{}}}},
        {"creates, changes and objects kept",
         {.args = {"state", "plan", "-f", "-"},
          .stdinText = kChanges,
          .replies = kManager,
          .out = kChangesOut,
          .exit = 2,
          .calls = listsForChanges}},
        {"--prune deletes what the file lacks",
         {.args = {"state", "plan", "-f", "-", "--prune"},
          .stdinText = kChanges,
          .replies = kManager,
          .out = kPruneOut,
          .exit = 2,
          .calls = listsForChanges}},
        {"--prune within --max-deletes",
         {.args = {"state", "plan", "-f", "-", "--prune", "--max-deletes", "2"},
          .stdinText = kChanges,
          .replies = kManager,
          .out = kPruneOut,
          .exit = 2}},
        {"--prune over --max-deletes",
         {.args = {"state", "plan", "-f", "-", "--prune", "--max-deletes", "1"},
          .stdinText = kChanges,
          .replies = kManager,
          .out = kPruneOut,
          .err = "2 to delete, more than --max-deletes allows (1): nothing is changed",
          .calls = listsForChanges}},
        {"service nodes are kept with --prune",
         {.args = {"state", "plan", "-f", "-", "--prune"},
          .stdinText = "service-nodes: {}\n",
          .replies = kManager,
          .out = "  service-node edge-1: not in the file, kept\nNo changes: the Manager matches <stdin>.\n",
          .calls = {{kListNetworks, kListServiceNodes}}}},
        {"a user's group the file leaves to the Manager",
         {.args = {"state", "plan", "-f", "-"},
          .stdinText = "users: {alice: {group: staff}, erin: {group: gone}}\n",
          .replies = kManager,
          .err = "user 'erin' names user group 'gone', which the Manager does not have",
          .calls = {{kListUserGroups, kListUsers}}}},
        {"a service node the Manager does not have",
         {.args = {"state", "plan", "-f", "-"},
          .stdinText = "service-nodes: {edge-9: {}}\n",
          .replies = kManager,
          .err = "service node 'edge-9' is not on the Manager, and the program creates none: a node joins by "
                 "itself"}},
        {"an encryption in another spelling is no change",
         {.args = {"state", "plan", "-f", "-"},
          .stdinText = "networks: {lab-net: {encryption: ChaCha20-Poly1305}}\n",
          .replies = {kNetworks,
                      {"ManagerListEncryptionAlgorithms",
                       fake::Reply::ok(R"({"algorithm":["SM4","chacha20-poly1305"]})")}},
          .out = "No changes: the Manager matches <stdin>.\n",
          .calls = {{kListNetworks, authCall("ManagerListEncryptionAlgorithms")}}}},
        {"an encryption the Manager does not offer",
         {.args = {"state", "plan", "-f", "-"},
          .stdinText = "networks: {lab-net: {encryption: aes}}\n",
          .replies = {kNetworks,
                      {"ManagerListEncryptionAlgorithms",
                       fake::Reply::ok(R"({"algorithm":["SM4","chacha20-poly1305"]})")}},
          .err =
              "network 'lab-net': invalid encryption algorithm 'aes'. Available options: SM4, chacha20-poly1305"}},
        {"a failed walk",
         {.args = {"state", "plan", "-f", "-"},
          .stdinText = kChanges,
          .replies = {{"NetworkGroupList", fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "desc = down")}},
          .err = "failed to get network group list: down",
          .calls = {{kListNetworkGroups}}}},
    });
}

// A file passed by path is named in the result as it was given.
TEST_F(StatePlanTest, NamesTheFileItMatches) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // CLI reads it from the work directory.
    std::ofstream(workDir() / "setup.yaml") << kInSync;
    runCase({.args = {"state", "plan", "--file", "setup.yaml"},
             .replies = kManager,
             .out = "No changes: the Manager matches setup.yaml.\n"});
}

TEST_F(StatePlanTest, TheFileIsRefusedAsValidateRefusesItBeforeAnyCall) {
    // Device limit 0 is outside 1 to 99. The reported column 25 is where the value 0 sits: two
    // spaces, "alice:", a space, "{" and "device-limit: " fill columns 1 to 24.
    const RunResult result = run({.args = {"state", "plan", "-f", "-"},
                                  .stdinText = "users:\n  alice: {device-limit: 0}\n",
                                  .replies = kManager});
    // The refusal comes from the same checks that state validate runs: exit 1 and nothing on
    // stdout.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // After the line's "YYYY/MM/DD HH:MM:SS ": validate's words exactly.
    EXPECT_EQ(result.err.substr(std::string_view("2026/01/01 00:00:00 ").size()),
              "invalid state file <stdin>: 1 problem\n"
              "<stdin>:2:25: users.alice.device-limit: device limit must be between 1 and 99\n");
    // Validation fails before sign-in use or any list, so the fake Manager records nothing.
    EXPECT_TRUE(manager()->calls().empty());
}

TEST_F(StatePlanTest, NamesFromTheManagerAreEscaped) {
    // The second user name holds an ESC control character. The kept line prints it as the text
    // \x1b, so Manager data cannot send control codes to the terminal. alice, given as an empty
    // mapping, matches and adds no line.
    runCase({.args = {"state", "plan", "-f", "-"},
             .stdinText = "users: {alice: {}}\n",
             .replies = {{"RegularUserList", fake::Reply::ok(R"({"total":"2","users":[
                 {"username":"alice","user_group":["staff"],"account_type":"regularUser","device_limit":3},
                 {"username":"x\u001b[31m","account_type":"regularUser"}]})")}},
             .out = "  user x\\x1b[31m: not in the file, kept\nNo changes: the Manager matches <stdin>.\n"});
}

TEST_F(StatePlanTest, JsonIsThePlanAsOneDocument) {
    // With --prune the document holds all five steps and an empty kept list. lab-net's "after":[0]
    // refers to step 0, the creation of new-lab, which it moves into. The --jq case runs without
    // --prune, so its filter sees only three steps, and the exit status is still 2.
    runCases({
        {"--json",
         {.args = {"state", "plan", "-f", "-", "--prune", "--json"},
          .stdinText = kChanges,
          .replies = kManager,
          .out =
              R"({"steps":[)"
              R"({"action":"create","kind":"network-group","name":"new-lab","changes":[],"after":[]},)"
              R"({"action":"update","kind":"network","name":"lab-net","changes":[)"
              R"({"field":"network group","from":"lab","to":"new-lab"},)"
              R"({"field":"domains","from":"[lab.example.com]","to":"[dev.example.com lab.example.com]"}],)"
              R"("after":[0]},)"
              R"({"action":"update","kind":"user","name":"alice","changes":[)"
              R"({"field":"device limit","from":"3","to":"5"}],"after":[]},)"
              R"({"action":"delete","kind":"user","name":"erin","changes":[],"after":[]},)"
              R"({"action":"delete","kind":"network-group","name":"office","changes":[],"after":[]}],)"
              R"("kept":[],"create":1,"change":2,"delete":2})"
              "\n",
          .exit = 2}},
        {"--jq",
         {.args = {"state", "plan", "-f", "-", "--jq", ".steps[] | .action + \" \" + .name"},
          .stdinText = kChanges,
          .replies = kManager,
          .out = "create new-lab\nupdate lab-net\nupdate alice\n",
          .exit = 2}},
    });
}

}  // namespace
}  // namespace e2e
