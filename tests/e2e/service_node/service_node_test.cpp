// service-node delete, list, update, info, toggle, error-info, clear-error
// and version.
#include "cli_case.h"

namespace e2e {
namespace {

// Fixture for the service-node subcommands; each case pairs arguments and fake replies with the
// expected output, error and requests.
class ServiceNodeTest : public CliTest {};

// The commands that take a node ID and nothing else: what each calls, what
// it prints for an empty reply and the words of its failure.
struct ByIdCommand {
    // The service-node subcommand, passed as the second argument.
    std::string word;
    // RPC name the subcommand calls and the fake Manager answers.
    std::string method;
    // Expected stdout for an empty reply; for info and version this is every heading filled with
    // false, zero or empty values.
    std::string emptyReplyOut;
    // Prefix of the failure message, which is then followed by ': ' and the Manager's errorMsg.
    std::string failure;
};

// The five commands share one test, and their empty-reply outputs also pin defaults such as false
// flags in info and the no-errors line of error-info.
const std::vector<ByIdCommand> kByIdCommands = {
    {"delete", "ServiceNodeDelete", "Successfully deleted service node 'sn1'\n",
     "service node deletion failed"},
    {"info", "ServiceNodeGetInfo",
     "\n=== Service Node Information ===\n\nID:              \nStatus:          \nSystem Warning:  false\n"
     "Error Status:    false\nVersion Update:  false\nTurn:            false\n\n",
     "failed to get service node info"},
    {"error-info", "ServiceNodeGetErrorInfo", "No errors detected. Service node is operating normally.\n",
     "failed to get service node Error Info"},
    {"clear-error", "ServiceNodeClearErrors", "Service node error cleared successfully\n",
     "failed to clear service node Error"},
    {"version", "ServiceNodeGetVersionInfo",
     "\n=== Service Node Version Information ===\n\nNeed Update:     false\nCurrent Version: \nLatest Version:  \n\n",
     "failed to get service node version"},
};

// Each command runs three ways: with an empty reply and the request {"id":"sn1"}, with a refusal,
// and without --id. The refusal text has an 'rpc: ' prefix before 'desc = ', and only the JSON
// errorMsg after it reaches the message.
TEST_F(ServiceNodeTest, CommandsByIdCallWithTheIdAndWrapFailures) {
    for (const auto& command : kByIdCommands) {
        // Labels each failure with the command word, since all five commands share these
        // assertions.
        SCOPED_TRACE(command.word);
        runCase({.args = {"service-node", command.word, "--id", "sn1"},
                 .replies = {{command.method, fake::Reply::ok()}},
                 .out = command.emptyReplyOut,
                 .calls = {{authCall(command.method, R"({"id":"sn1"})")}}});
        runCase({.args = {"service-node", command.word, "--id", "sn1"},
                 .replies = {{command.method,
                              fake::Reply::error(grpc::StatusCode::NOT_FOUND,
                                                 R"(rpc: desc = {"errorMsg":"node not found"})")}},
                 .err = command.failure + ": node not found"});
        // Without --id, flag parsing fails and the empty call list shows that no request went out.
        runCase({.args = {"service-node", command.word},
                 .err = "required flag(s) \"id\" not set",
                 .calls = {{}}});
    }
}

// Column widths follow the widest cell: 'sn1' makes the ID column five wide. An empty id prints
// N/A, a config without ports prints 0-0, and a node without config leaves name, address and port
// range blank and joined networks N/A. 'online,,offline' is sent as node_status
// ["online","offline"], and --joined-network fills joined_networks.
TEST_F(ServiceNodeTest, ListPrintsTheTable) {
    runCase({.args = {"service-node", "list", "--page", "1", "--page-size", "3", "--filter", "e", "--status",
                      "online,,offline", "--joined-network", "n1"},
             .replies = {{"ServiceNodeList",
                          fake::Reply::ok(R"({"total":3,"page":1,"page_size":3,"service_nodes":[
                 {"id":"sn1","status":"online","config":{"service_name":"edge","service_address":"10.0.0.2",
                  "port_range_start":2100,"port_range_end":2200,"joined_networks":["n1","n2"]}},
                 {"id":"","status":"offline","config":{"service_name":"east","service_address":"10.0.0.3"}},
                 {"id":"sn3","status":"pending"}]})")}},
             .out = "\nTotal Service Nodes: 3\n\n"
                    "ID   NAME  ADDRESS   PORT RANGE  JOINED NETWORKS  STATUS\n"
                    "--   ----  -------   ----------  ---------------  ------\n"
                    "sn1  edge  10.0.0.2  2100-2200   [n1 n2]          online\n"
                    "N/A  east  10.0.0.3  0-0         N/A              offline\n"
                    "sn3                              N/A              pending\n"
                    "\nPage 1 of 1 (Page Size: 3)\n",
             .calls = {{authCall("ServiceNodeList", R"({"page":1,"page_size":3,"filter_name":"e",
                                                       "node_status":["online","offline"],"joined_networks":["n1"]})")}}});
}

// Same paging rules as network-group list. With no rows, the ID column shrinks to the header 'ID'
// plus two spaces. A total of 20 at 10 a page makes 2 pages, so page 3 is refused with the totals.
TEST_F(ServiceNodeTest, ListPaging) {
    runCases({
        {"page 0",
         {.args = {"service-node", "list", "--page", "0"},
          .err = "page number must be >= 1, got 0",
          .calls = {{}}}},
        {"page size 0",
         {.args = {"service-node", "list", "--page-size", "0"},
          .err = "page size must be >= 1, got 0",
          .calls = {{}}}},
        {"page 2 of nothing",
         {.args = {"service-node", "list", "--page", "2"},
          .replies = {{"ServiceNodeList", fake::Reply::ok(R"({"page":2,"page_size":50})")}},
          .err = "page number 2 is out of range. No service nodes found"}},
        {"page 1 of nothing",
         {.args = {"service-node", "list"},
          .replies = {{"ServiceNodeList", fake::Reply::ok(R"({"page":1,"page_size":50})")}},
          .out = "\nTotal Service Nodes: 0\n\n"
                 "ID  NAME  ADDRESS  PORT RANGE  JOINED NETWORKS  STATUS\n"
                 "--  ----  -------  ----------  ---------------  ------\n"
                 "\nPage 1 of 0 (Page Size: 50)\n",
          .calls = {{authCall("ServiceNodeList", R"({"page":1,"page_size":50})")}}}},
        {"past the last page",
         {.args = {"service-node", "list", "--page", "3", "--page-size", "10"},
          .replies = {{"ServiceNodeList", fake::Reply::ok(R"({"total":20,"page":3,"page_size":10})")}},
          .err = "page number 3 is out of range. Total pages: 2 (Total service nodes: 20, Page size: 10)"}},
        {"refused",
         {.args = {"service-node", "list"},
          .replies = {{"ServiceNodeList",
                       fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED, "desc = token expired")}},
          .err = "failed to get service node list: token expired"}},
    });
}

// The CLI sends values to the Manager without checking them: a start port above the end port and
// text that is no address go out as typed, and empty items in the joined networks are dropped.
TEST_F(ServiceNodeTest, UpdateSendsEveryFieldAsTyped) {
    // The second case sends 18446744073709551615, the largest unsigned 64-bit value, which the
    // expected request holds as a string while the zero start port is absent. --id alone names the
    // five missing required flags in alphabetical order; -1 fails unsigned parsing before any
    // request; and an empty -j still counts as set, so that refusal comes from the Manager.
    runCases({
        {"start above end, empty item dropped",
         {.args = {"service-node", "update", "--id", "X", "--name", "edge", "--address", "10.0.0.2",
                   "--port-start", "2200", "--port-end", "2100", "--joined-network", "a,,b"},
          .replies = {{"ServiceNodeUpdate", fake::Reply::ok()}},
          .out = "Successfully updated service node named 'edge'\n",
          .calls = {{authCall("ServiceNodeUpdate", R"({"service_node_id":"X","service_name":"edge",
                                                     "service_address":"10.0.0.2","port_range_start":2200,
                                                     "port_range_end":2100,"port_auto_change":false,
                                                     "joined_networks":["a","b"]})")}}}},
        {"short flags and automatic ports",
         {.args = {"service-node", "update", "--id", "X", "-n", "west", "-a", "not an address",
                   "--port-start", "0", "--port-end", "18446744073709551615", "-j", "n1",
                   "--port-auto-change"},
          .replies = {{"ServiceNodeUpdate", fake::Reply::ok()}},
          .out = "Successfully updated service node named 'west'\n",
          .calls = {{authCall("ServiceNodeUpdate", R"({"service_node_id":"X","service_name":"west",
                                                     "service_address":"not an address",
                                                     "port_range_end":"18446744073709551615",
                                                     "port_auto_change":true,"joined_networks":["n1"]})")}}}},
        {"only --id",
         {.args = {"service-node", "update", "--id", "X"},
          .err = R"(required flag(s) "address", "joined-network", "name", "port-end", "port-start" not set)",
          .calls = {{}}}},
        {"negative port",
         {.args = {"service-node", "update", "--id", "X", "-n", "w", "-a", "a", "--port-start", "-1",
                   "--port-end", "2", "-j", "n1"},
          .err = R"(invalid argument "-1" for "--port-start" flag: "-1" is not a valid unsigned number)",
          .calls = {{}}}},
        {"refused",
         {.args = {"service-node", "update", "--id", "X", "-n", "w", "-a", "a", "--port-start", "1",
                   "--port-end", "2", "-j", ""},
          .replies = {{"ServiceNodeUpdate",
                       fake::Reply::error(grpc::StatusCode::INVALID_ARGUMENT, "desc = bad range")}},
          .err = "service node update failed: bad range"}},
    });
}

// on calls ServiceNodeSetOnline and off calls ServiceNodeSetOffline, and a failure message names
// the status given. The last case sets tokens to nullopt and still gets the status error, so the
// status is checked before the tokens are read.
TEST_F(ServiceNodeTest, Toggle) {
    runCases({
        {"on",
         {.args = {"service-node", "toggle", "--id", "sn1", "--status", "on"},
          .replies = {{"ServiceNodeSetOnline", fake::Reply::ok()}},
          .out = "Successfully set service node to 'on' for node ID 'sn1'\n",
          .calls = {{authCall("ServiceNodeSetOnline", R"({"id":"sn1"})")}}}},
        {"-s off",
         {.args = {"service-node", "toggle", "--id", "sn1", "-s", "off"},
          .replies = {{"ServiceNodeSetOffline", fake::Reply::ok()}},
          .out = "Successfully set service node to 'off' for node ID 'sn1'\n",
          .calls = {{authCall("ServiceNodeSetOffline", R"({"id":"sn1"})")}}}},
        {"failure names the status",
         {.args = {"service-node", "toggle", "--id", "sn1", "-s", "off"},
          .replies = {{"ServiceNodeSetOffline",
                       fake::Reply::error(grpc::StatusCode::INTERNAL, "desc = node busy")}},
          .err = "failed to set service node off: node busy"}},
        {"missing status",
         {.args = {"service-node", "toggle", "--id", "sn1"},
          .err = "required flag(s) \"status\" not set",
          .calls = {{}}}},
        {"status is tested before the tokens are read",
         {.args = {"service-node", "toggle", "--id", "sn1", "-s", "up"},
          .tokens = std::nullopt,
          .err = "invalid status value 'up'. Must be 'on' or 'off'",
          .calls = {{}}}},
    });
    // The check is exact: upper or mixed case, a space on either side and the empty string are all
    // refused. Each value is taken as a std::string so it can be concatenated into the expected
    // message.
    for (const std::string status : {"ON", "Off", " on", "off ", ""}) {
        SCOPED_TRACE(status);
        runCase({.args = {"service-node", "toggle", "--id", "sn1", "--status", status},
                 .err = "invalid status value '" + status + "'. Must be 'on' or 'off'",
                 .calls = {{}}});
    }
}

// Sections print only when the reply has them, configuration before system status.
TEST_F(ServiceNodeTest, InfoPrintsTheSectionsPresent) {
    // Heading shared by every case, built from the node fields below; error status is absent from
    // them and so prints false.
    const std::string head =
        "\n=== Service Node Information ===\n\n"
        "ID:              sn1\nStatus:          online\nSystem Warning:  true\nError Status:    false\n"
        "Version Update:  true\nTurn:            true\n\n";
    // Expected section for the config JSON below; no routed networks are sent, so that line prints
    // [].
    const std::string configSection =
        "=== Configuration ===\n\n"
        "Service Name:    edge\nService Address: 10.0.0.2\nPort Range:      2100 - 2200\nPort Auto Change: true\n"
        "Joined Networks: [n1 n2]\nRouted Networks: []\nMode:            tun\nEncrypt:         SM4\n\n";
    const std::string node =
        R"("id":"sn1","status":"online","sys_warning":true,"version_update":true,"turn":true)";
    const std::string config =
        R"("config":{"service_name":"edge","service_address":"10.0.0.2","port_range_start":2100,
        "port_range_end":2200,"port_auto_change":true,"joined_networks":["n1","n2"],"mode":"tun","encrypt":"SM4"})";
    // The cpu samples are sent but appear in no expected output.
    const std::string system = R"("system_status":{"hostname":"gw-1","ip":"192.168.9.9","cores":"8",
        "total_mem":{"data":1.5,"unit":"GB"},"total_disk":{"data":99.999,"unit":"TB"},
        "cpu":[{"timestamp":1,"data":50}]})";
    // Builds an info case from a reply body and the expected stdout; out is taken by value and
    // moved into the Case.
    const auto info = [](const std::string& json, std::string out) {
        return Case{.args = {"service-node", "info", "--id", "sn1"},
                    .replies = {{"ServiceNodeGetInfo", fake::Reply::ok(json)}},
                    .out = std::move(out)};
    };
    // When config is present, the IP line shows its service_address, not system_status.ip; system
    // status alone shows its own ip. Totals print with two decimals and their unit: 1.5 becomes
    // 1.50 GB and 99.999 rounds to 100.00 TB. Without totals those lines are left out, and NaN or
    // an infinity prints n/a. An empty config still prints the section, with 0 - 0 ports and false
    // auto change.
    runCases({
        {"both sections: the configured address is the IP",
         info(
             "{" + node + "," + config + "," + system + "}",
             head + configSection +
                 "=== System Status ===\n\nHostname:        gw-1\nIP:              10.0.0.2\nCPU Cores:       8\n"
                 "Total Memory:    1.50 GB\nTotal Disk:      100.00 TB\n\n")},
        {"system status alone: the reported IP",
         info("{" + node + "," + system + "}",
              head + "=== System Status ===\n\nHostname:        gw-1\nIP:              192.168.9.9\n"
                     "CPU Cores:       8\nTotal Memory:    1.50 GB\nTotal Disk:      100.00 TB\n\n")},
        {"no totals: no memory or disk line",
         info(
             "{" + node + R"(,"system_status":{"hostname":"gw-1"}})",
             head +
                 "=== System Status ===\n\nHostname:        gw-1\nIP:              \nCPU Cores:       \n\n")},
        // The JSON mapping lets a Manager send "NaN" and "Infinity" for a figure.
        {"figures that are not numbers",
         info("{" + node + R"(,"system_status":{"hostname":"gw-1","total_mem":{"data":"NaN","unit":"GB"},
              "total_disk":{"data":"-Infinity","unit":"TB"}}})",
              head + "=== System Status ===\n\nHostname:        gw-1\nIP:              \nCPU Cores:       \n"
                     "Total Memory:    n/a\nTotal Disk:      n/a\n\n")},
        {"an infinite figure",
         info("{" + node + R"(,"system_status":{"total_mem":{"data":"Infinity","unit":"GB"}}})",
              head + "=== System Status ===\n\nHostname:        \nIP:              \nCPU Cores:       \n"
                     "Total Memory:    n/a\n\n")},
        {"configuration alone", info("{" + node + "," + config + "}", head + configSection)},
        {"an empty configuration is still a section",
         info("{" + node + R"(,"config":{}})",
              head + "=== Configuration ===\n\nService Name:    \nService Address: \nPort Range:      0 - 0\n"
                     "Port Auto Change: false\nJoined Networks: []\nRouted Networks: []\nMode:            \n"
                     "Encrypt:         \n\n")},
    });
}

// The reply's info text is printed on one line after a fixed prefix.
TEST_F(ServiceNodeTest, ErrorInfoShowsTheReport) {
    runCase({.args = {"service-node", "error-info", "--id", "sn1"},
             .replies = {{"ServiceNodeGetErrorInfo", fake::Reply::ok(R"({"info":"port 2100 in use"})")}},
             .out = "Service node error info: port 2100 in use\n"});
}

// Same layout as manager-version: the three version lines always appear, then Features, Update
// Steps and Notices only when present, each closed by a blank line.
TEST_F(ServiceNodeTest, VersionPrintsOnlyTheSectionsItHas) {
    const std::string head =
        "\n=== Service Node Version Information ===\n\nNeed Update:     true\nCurrent Version: 1.2\n"
        "Latest Version:  1.3\n\n";
    const std::string versions = R"("need_update":true,"current_version":"1.2","latest_version":"1.3")";
    // Builds a version case from a reply body and the expected stdout, in the same way as the info
    // helper above.
    const auto version = [](const std::string& json, std::string out) {
        return Case{.args = {"service-node", "version", "--id", "sn1"},
                    .replies = {{"ServiceNodeGetVersionInfo", fake::Reply::ok(json)}},
                    .out = std::move(out)};
    };
    // A step with content prints it before its Command line, while a step with only bash goes
    // straight to Command.
    runCases({
        {"only the three lines", version("{" + versions + "}", head)},
        {"every section",
         version(
             "{" + versions + R"(,"features":["faster","smaller"],
                   "steps":[{"title":"Stop"},{"title":"Upgrade","content":"Fetch the package","bash":"apt upgrade"},
                            {"title":"Start","bash":"systemctl start gw"}],
                   "notices":["Reboot needed"]})",
             head +
                 "Features:\n  - faster\n  - smaller\n\n"
                 "Update Steps:\n  1. Stop\n  2. Upgrade\n     Fetch the package\n     Command: apt upgrade\n"
                 "  3. Start\n     Command: systemctl start gw\n\n"
                 "Notices:\n  - Reboot needed\n\n")},
        {"notices without the others",
         version("{" + versions + R"(,"notices":["a","b"]})", head + "Notices:\n  - a\n  - b\n\n")},
    });
}

}  // namespace
}  // namespace e2e
