// network-group create, delete, update and list.
#include "cli_case.h"

namespace e2e {
namespace {

// Gives the network-group cases the CliTest fixture; each case names the arguments, the fake
// Manager's replies, the expected stdout or error and the requests the Manager should receive.
class NetworkGroupTest : public CliTest {};

// Without -n no networks key is sent at all, while -n is split on commas with empty items dropped,
// so 'a,,b' becomes ["a","b"]. When the refusal text after 'desc = ' is JSON, only its errorMsg
// follows the command's failure prefix. A missing group name fails with an empty call list, so
// flag parsing ends the run before any request.
TEST_F(NetworkGroupTest, Create) {
    runCases({
        {"without members",
         {.args = {"network-group", "create", "-g", "lab"},
          .replies = {{"NetworkGroupCreate", fake::Reply::ok(R"({"id":"g-17"})")}},
          .out = "Successfully created new network group named 'lab', group id = 'g-17'\n",
          .calls = {{authCall("NetworkGroupCreate", R"({"group_name":"lab"})")}}}},
        {"members split on commas",
         {.args = {"network-group", "create", "--group-name", "lab", "-n", "a,,b"},
          .replies = {{"NetworkGroupCreate", fake::Reply::ok(R"({"id":"g-18"})")}},
          .out = "Successfully created new network group named 'lab', group id = 'g-18'\n",
          .calls = {{authCall("NetworkGroupCreate", R"({"group_name":"lab","networks":["a","b"]})")}}}},
        {"refused",
         {.args = {"network-group", "create", "-g", "lab"},
          .replies = {{"NetworkGroupCreate", fake::Reply::error(grpc::StatusCode::ALREADY_EXISTS,
                                                                R"(desc = {"errorMsg":"group exists"})")}},
          .err = "network group creation failed: group exists"}},
        {"missing name",
         {.args = {"network-group", "create", "-n", "a"},
          .err = "required flag(s) \"group-name\" not set",
          .calls = {{}}}},
    });
}

// -i and --id fill the same id field. A plain desc text such as 'in use' is passed through after
// the failure prefix, and a missing --id is caught before any request goes out.
TEST_F(NetworkGroupTest, Delete) {
    runCases({
        {"deletes",
         {.args = {"network-group", "delete", "-i", "g1"},
          .replies = {{"NetworkGroupDelete", fake::Reply::ok()}},
          .out = "Successfully deleted Network group 'g1'\n",
          .calls = {{authCall("NetworkGroupDelete", R"({"id":"g1"})")}}}},
        {"refused",
         {.args = {"network-group", "delete", "--id", "g1"},
          .replies = {{"NetworkGroupDelete",
                       fake::Reply::error(grpc::StatusCode::FAILED_PRECONDITION, "desc = in use")}},
          .err = "network group delete failed: in use"}},
        {"missing id",
         {.args = {"network-group", "delete"}, .err = "required flag(s) \"id\" not set", .calls = {{}}}},
    });
}

// The -n check comes before the required --id: the case with neither flag gets the -n message, not
// the missing-id one. For -n '' the request carries only group_id, with neither networks nor,
// without -g, a group_name, and that request is how clearing the members is asked for.
TEST_F(NetworkGroupTest, UpdateReplacesTheMembers) {
    // Message of the -n check, shared by both cases that leave -n out.
    const std::string needMembers =
        "network-id parameter is required. Use -n <ids> to specify network IDs (comma-separated), or use -n '' to "
        "clear all networks from this group";
    runCases({
        {"rename and members",
         {.args = {"network-group", "update", "-i", "G", "-g", "new", "-n", "n1,n2"},
          .replies = {{"NetworkGroupUpdate", fake::Reply::ok()}},
          .out = "Network group updated successfully.\n",
          .calls = {{authCall("NetworkGroupUpdate",
                              R"({"group_id":"G","group_name":"new","networks":["n1","n2"]})")}}}},
        {"an empty -n clears the members",
         {.args = {"network-group", "update", "-i", "G", "-n", ""},
          .replies = {{"NetworkGroupUpdate", fake::Reply::ok()}},
          .out = "Network group updated successfully.\n",
          .calls = {{authCall("NetworkGroupUpdate", R"({"group_id":"G"})")}}}},
        {"without -n",
         {.args = {"network-group", "update", "-i", "G", "-g", "new"}, .err = needMembers, .calls = {{}}}},
        {"without -n and --id", {.args = {"network-group", "update"}, .err = needMembers, .calls = {{}}}},
        {"without --id",
         {.args = {"network-group", "update", "-g", "new", "-n", "a"},
          .err = "required flag(s) \"id\" not set",
          .calls = {{}}}},
        {"refused",
         {.args = {"network-group", "update", "--id", "G", "--network-id", "n1"},
          .replies = {{"NetworkGroupUpdate",
                       fake::Reply::error(grpc::StatusCode::NOT_FOUND, "desc = no such group")}},
          .err = "failed to update network group: no such group"}},
    });
}

// Members print as name(id) inside brackets, and a group without networks shows count 0 and N/A.
// Columns pad by display width: 'lab' gets 9 spaces to fill the 12-wide GROUP NAME column, while
// the two wide characters of '空组' get 8, so each counts as two columns. --network 'n1,,n2' is sent
// as ["n1","n2"] and --filter as filter_name.
TEST_F(NetworkGroupTest, ListPrintsMembersAsNameAndId) {
    runCase(
        {.args = {"network-group", "list", "--page", "1", "--page-size", "10", "--filter", "la", "--network",
                  "n1,,n2"},
         .replies = {{"NetworkGroupList",
                      fake::Reply::ok(R"({"total":2,"page":1,"page_size":10,"network_groups":[
                 {"id":"g1","name":"lab","networks":[{"id":"id1","name":"lab"},{"id":"id2","name":"office"}]},
                 {"id":"g-200","name":"空组"}]})")}},
         .out = "\nTotal Network Groups: 2\n\n"
                "GROUP ID  GROUP NAME  NETWORK COUNT  NETWORKS\n"
                "--------  ----------  -------------  --------\n"
                "g1        lab         2              [lab(id1) office(id2)]\n"
                "g-200     空组        0              N/A\n"
                "\nPage 1 of 1 (Page Size: 10)\n",
         .calls = {{authCall("NetworkGroupList",
                             R"({"page":1,"page_size":10,"filter_name":"la","networks":["n1","n2"]})")}}});
}

// Page and page size below 1 are refused before any request. With no total in the reply, page 2 is
// out of range, but page 1 prints an empty table with 'Page 1 of 0'. With no flags the request is
// page 1, size 50. A total of 15 at 5 a page makes 3 pages, so page 4 is refused with those
// totals.
TEST_F(NetworkGroupTest, ListPaging) {
    runCases({
        {"page 0",
         {.args = {"network-group", "list", "--page", "0"},
          .err = "page number must be >= 1, got 0",
          .calls = {{}}}},
        {"page size 0",
         {.args = {"network-group", "list", "--page-size", "0"},
          .err = "page size must be >= 1, got 0",
          .calls = {{}}}},
        {"page 2 of nothing",
         {.args = {"network-group", "list", "--page", "2"},
          .replies = {{"NetworkGroupList", fake::Reply::ok(R"({"page":2,"page_size":50})")}},
          .err = "page number 2 is out of range. No network groups found"}},
        {"page 1 of nothing",
         {.args = {"network-group", "list"},
          .replies = {{"NetworkGroupList", fake::Reply::ok(R"({"page":1,"page_size":50})")}},
          .out = "\nTotal Network Groups: 0\n\n"
                 "GROUP ID  GROUP NAME  NETWORK COUNT  NETWORKS\n"
                 "--------  ----------  -------------  --------\n"
                 "\nPage 1 of 0 (Page Size: 50)\n",
          .calls = {{authCall("NetworkGroupList", R"({"page":1,"page_size":50})")}}}},
        {"past the last page",
         {.args = {"network-group", "list", "--page", "4", "--page-size", "5"},
          .replies = {{"NetworkGroupList", fake::Reply::ok(R"({"total":15,"page":4,"page_size":5})")}},
          .err = "page number 4 is out of range. Total pages: 3 (Total network groups: 15, Page size: 5)"}},
        {"refused",
         {.args = {"network-group", "list"},
          .replies = {{"NetworkGroupList", fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "desc = busy")}},
          .err = "failed to get network group list: busy"}},
    });
}

}  // namespace
}  // namespace e2e
