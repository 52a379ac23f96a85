// user-group create, delete, list and update.
#include <string>

#include "cli_case.h"

namespace e2e {
namespace {

// The fixture declares no members of its own, so each case here uses CliTest's runCase and
// authCall unchanged.
class UserGroupTest : public CliTest {};

// This is the traffic rule both create and update send when no traffic flag is given. 10737418240
// bytes is 10240 MB times 1048576 bytes per MB.
const char* const kDefaultTraffic =
    R"("traffic_rule":{"limit_type":"unlimited","period_length":1,"period_unit":"month","traffic_limit_bytes":10737418240})";

// Create prints these notes after its success line whenever a users flag is given, even one that
// yields no names. The plain create in the first test gets none. Its "Note: " keeps a trailing
// space that the update text lacks, so each command must match its own text exactly.
const char* const kCreateNotes =
    "\nNote: \n"
    "- Each user can only belong to ONE user group at a time\n"
    "- If a user is already in another group, they will be skipped silently\n"
    "- Please run 'kovacli user-group list --filter <group-name>' to verify which users were actually added\n"
    "- If users are missing, check if they are already in another group with 'kovacli user list'\n";
// Update prints these notes under the same rule as create's. The wording differs because update
// replaces the member list rather than adding to it.
const char* const kUpdateNotes =
    "\nNote:\n"
    "- Each user can only belong to ONE user group at a time\n"
    "- Update operation will replace the current member list with the new list\n"
    "- Please run 'kovacli user-group list --filter <group-name>' to verify the actual members\n";

// With only a group name, both commands send an access control named "default", but their time
// rules differ. Create sends all seven weekdays false and no times. Update sends all seven true
// with a full-day window from 00:00:00 to 23:59:59.
TEST_F(UserGroupTest, CreateAndUpdateSendTheirOwnDefaults) {
    // Each case gives the command line, the scripted reply for each method, the exact standard
    // output, and the calls the fake must have received, with their JSON bodies.
    runCase(
        {.args = {"user-group", "create", "-g", "staff"},
         .replies = {{"UserGroupCreate", fake::Reply::ok()}},
         .out = "Successfully created new user group 'staff'\n",
         .calls = {{authCall("UserGroupCreate", R"({"group_name":"staff","access_control":{"name":"default",
                         "time_rule":{"weekdays":[false,false,false,false,false,false,false]},)" +
                                                    std::string(kDefaultTraffic) + "}}")}}});
    runCase(
        {.args = {"user-group", "update", "-g", "staff"},
         .replies = {{"UserGroupUpdate", fake::Reply::ok()}},
         .out = "Successfully updated user group 'staff'\n",
         .calls = {{authCall("UserGroupUpdate", R"({"group_name":"staff","access_control":{"name":"default",
                         "time_rule":{"weekdays":[true,true,true,true,true,true,true],
                                      "start_time":"00:00:00","end_time":"23:59:59"},)" +
                                                    std::string(kDefaultTraffic) + "}}")}}});
}

// Flag values pass through as typed, apart from splitting lists and converting megabytes. In the
// update case, an empty --enabled sends no enabled key. A start time equal to the end time is
// accepted. A 0 MB limit leaves traffic_limit_bytes out of the expected JSON entirely.
TEST_F(UserGroupTest, SendsTheRuleAsTyped) {
    // Trace of the create case: "12,34,-5" becomes three strings, keeping the minus sign. "a,,b"
    // drops the empty item and gives ["a","b"]. monday,friday sets weekday positions 0 and 4,
    // counting from Monday. The one-digit hour "8:00:00" is sent unchanged. 1 MB becomes 1048576
    // bytes.
    runCase(
        {.args = {"user-group",
                  "create",
                  "--group-name",
                  "night",
                  "--network-groups",
                  "12,34,-5",
                  "--users",
                  "a,,b",
                  "--access-control-name",
                  "late",
                  "--enabled",
                  "true",
                  "--weekdays",
                  "monday,friday",
                  "--start-time",
                  "8:00:00",
                  "--end-time",
                  "18:00:00",
                  "--limit-type",
                  "metered",
                  "--period",
                  "3",
                  "--period-unit",
                  "day",
                  "--traffic-limit-mb",
                  "1"},
         .replies = {{"UserGroupCreate", fake::Reply::ok()}},
         .out = "Successfully created new user group 'night'\n" + std::string(kCreateNotes),
         .calls = {{authCall("UserGroupCreate", R"({"group_name":"night","network_groups":["12","34","-5"],
                 "group_users":["a","b"],"access_control":{"name":"late","enabled":true,
                 "time_rule":{"weekdays":[true,false,false,false,true,false,false],"start_time":"8:00:00","end_time":"18:00:00"},
                 "traffic_rule":{"limit_type":"metered","period_length":3,"period_unit":"day","traffic_limit_bytes":1048576}}})")}}});
    // A users text of commas alone sends no members but still shows the notes;
    // a one-letter name passes on update; 0 MB sends 0 bytes.
    runCase({.args = {"user-group", "update", "-g", "x", "-u", ",", "--enabled", "", "--traffic-limit-mb",
                      "0", "-s", "09:00:00", "-e", "09:00:00"},
             .replies = {{"UserGroupUpdate", fake::Reply::ok()}},
             .out = "Successfully updated user group 'x'\n" + std::string(kUpdateNotes),
             .calls = {{authCall("UserGroupUpdate", R"({"group_name":"x","access_control":{"name":"default",
                 "time_rule":{"weekdays":[true,true,true,true,true,true,true],"start_time":"09:00:00","end_time":"09:00:00"},
                 "traffic_rule":{"limit_type":"unlimited","period_length":1,"period_unit":"month"}}})")}}});
}

// Every row expects an empty call list, so each refusal must come from flag checks before any
// request is sent.
TEST_F(UserGroupTest, RefusesBadFlagsBeforeAnyCall) {
    // Create reports this text both for a one-letter name and for no name at all, since create has
    // no required-flag check. Update instead refuses a missing name as a required flag, and it
    // accepts the one-letter "x" in the previous test.
    const std::string badName =
        "invalid user group name. Please check again and group name should be between 2 and 16 characters";
    // Weekday names are matched case-sensitively on both commands. The refused value is quoted as
    // typed.
    const std::string mondayRefused =
        "invalid weekday 'Monday'. Must be one of: 'monday', 'tuesday', 'wednesday', 'thurday', 'friday', "
        "'saturday', 'sunday'";
    struct Row {
        std::vector<std::string> args;
        std::string err;
    };
    // Notes on the rows: an end time without a start fails on the start-time format. "12, 34"
    // fails because the space makes an ID non-numeric. "True" with a capital is refused. On the
    // limit, 8796093022208 is 2^43, and 2^43 MB in bytes is 2^63, which does not fit a signed
    // 64-bit integer. One MB less is the highest limit accepted.
    const Row rows[] = {
        {{"user-group", "create", "-g", "a"}, badName},
        {{"user-group", "create"}, badName},
        {{"user-group", "update"}, "required flag(s) \"group-name\" not set"},
        {{"user-group", "create", "-g", "staff", "-w", "Monday"}, mondayRefused},
        {{"user-group", "update", "-g", "staff", "-w", "Monday"}, mondayRefused},
        {{"user-group", "create", "-g", "staff", "-e", "09:00:00"},
         "invalid clock period start time format. Please use HH:MM:SS (00:00:00-23:59:59)"},
        {{"user-group", "update", "-g", "staff", "-s", "18:00:00", "-e", "09:00:00"},
         "invalid start/end time format. Start time cannot be later than end time"},
        {{"user-group", "create", "-g", "staff", "-n", "12, 34"},
         "invalid network group ID. Please check again and group ID should be numbers only"},
        {{"user-group", "create", "-g", "staff", "--enabled", "True"},
         "invalid enable mode 'True'. Must be one of: 'true', 'false'"},
        {{"user-group", "update", "-g", "staff", "--traffic-limit-mb", "-1"},
         "invalid traffic limit. Must be a positive integer"},
        {{"user-group", "create", "-g", "staff", "--traffic-limit-mb", "8796093022208"},
         "invalid traffic limit. Must be at most 8796093022207 MB"},
    };
    // The scoped trace puts the expected error text in any failure message, which identifies the
    // failing row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.err);
        // The call list is passed as an explicit empty vector, so the case asserts that no request
        // reached the fake.
        runCase({.args = row.args, .err = row.err, .calls = std::vector<Call>{}});
    }
}

// A single ALREADY_EXISTS reply is reused for four commands. Each command prefixes its own wording
// to the errorMsg value "taken". No call list is given, so only the error text is compared.
TEST_F(UserGroupTest, ManagerRefusals) {
    // The status message holds "desc = " followed by JSON. Only the errorMsg value from that JSON
    // appears in the printed error.
    const auto refusal =
        fake::Reply::error(grpc::StatusCode::ALREADY_EXISTS, R"(desc = {"errorMsg":"taken"})");
    runCase({.args = {"user-group", "create", "-g", "staff", "-u", "a"},
             .replies = {{"UserGroupCreate", refusal}},
             .err = "user group creation failed: taken"});
    runCase({.args = {"user-group", "update", "-g", "staff", "-u", "a"},
             .replies = {{"UserGroupUpdate", refusal}},
             .err = "failed to update user group: taken"});
    runCase({.args = {"user-group", "delete", "-n", "staff"},
             .replies = {{"UserGroupDelete", refusal}},
             .err = "user group delete failed: taken"});
    runCase({.args = {"user-group", "list"},
             .replies = {{"UserGroupList", refusal}},
             .err = "failed to get user group list: taken"});
}

// Delete takes the group name through --name or -n, not -g. Without it the command is refused as a
// missing required flag before any call.
TEST_F(UserGroupTest, Delete) {
    runCase({.args = {"user-group", "delete", "--name", "staff"},
             .replies = {{"UserGroupDelete", fake::Reply::ok()}},
             .out = "Successfully deleted user group 'staff'\n",
             .calls = {{authCall("UserGroupDelete", R"({"group_name":"staff"})")}}});
    runCase({.args = {"user-group", "delete"},
             .err = "required flag(s) \"name\" not set",
             .calls = std::vector<Call>{}});
}

// "1,,2" drops the empty item and is sent as ["1","2"]. The page defaults to 1. The access_control
// in the reply is not printed. A group lacking network groups or users shows N/A. Network groups
// are listed by name rather than ID, in brackets separated by spaces. Each column is padded to its
// widest cell plus two spaces, including the last one.
TEST_F(UserGroupTest, ListShowsNamesOrNA) {
    runCase(
        {.args = {"user-group", "list", "--filter", "st", "--network-group", "1,,2", "--page-size", "10"},
         .replies = {{"UserGroupList", fake::Reply::ok(R"({"total":2,"page":1,"page_size":10,"user_groups":[
                 {"group_name":"staff","network_groups":[{"id":"1","name":"A"},{"id":"2","name":"B"}],
                  "group_users":["alice","bob"],
                  "access_control":[{"name":"hidden"}]},
                 {"group_name":"empty"}]})")}},
         .out = "\nTotal User Groups: 2\n\n"
                "GROUP NAME  NETWORK GROUP  USERS\n----------  -------------  -----\n"
                "staff       [A B]          [alice bob]  \n"
                "empty       N/A            N/A          \n"
                "\nPage 1 of 1 (Page Size: 10)\n",
         .calls = {
             {authCall("UserGroupList",
                       R"({"page":1,"page_size":10,"filter_name":"st","network_groups":["1","2"]})")}}});
}

// Six Han characters give the group-name column 12 columns plus a 2-space gap, so "GROUP NAME"
// pads to 14. "[总部 研发]" spans 11 columns, narrower than the 13-column header, so that column stays
// 15 wide. "[张三 bob]" spans 10 columns, giving the users column 12. With no flags, the request
// sends page 1 and page size 50 and no filter keys.
TEST_F(UserGroupTest, ListAlignsHanNamesByTheirWidth) {
    // A Han character takes two columns: the widest name sets its column.
    runCase(
        {.args = {"user-group", "list"},
         .replies = {{"UserGroupList", fake::Reply::ok(R"({"total":2,"page":1,"page_size":50,"user_groups":[
                 {"group_name":"研发网络一组","network_groups":[{"id":"1","name":"总部"},{"id":"2","name":"研发"}],
                  "group_users":["张三","bob"]},
                 {"group_name":"ops"}]})")}},
         .out = "\nTotal User Groups: 2\n\n"
                "GROUP NAME    NETWORK GROUP  USERS\n"
                "----------    -------------  -----\n"
                "研发网络一组  [总部 研发]    [张三 bob]  \n"
                "ops           N/A            N/A         \n"
                "\nPage 1 of 1 (Page Size: 50)\n",
         .calls = {{authCall("UserGroupList", R"({"page":1,"page_size":50})")}}});
}

TEST_F(UserGroupTest, ListPaging) {
    // Total 60 at page size 50 gives ceil(60/50) = 2 pages. Page 3 is refused only after the reply
    // arrives, because the total comes from the Manager.
    runCase({.args = {"user-group", "list", "--page", "3"},
             .replies = {{"UserGroupList", fake::Reply::ok(R"({"total":60,"page":3,"page_size":50})")}},
             .err = "page number 3 is out of range. Total pages: 2 (Total user groups: 60, Page size: 50)"});
    // An empty reply counts as zero groups. Any page past 1 is then refused with the "No user
    // groups found" wording.
    runCase({.args = {"user-group", "list", "--page", "2"},
             .replies = {{"UserGroupList", fake::Reply::ok()}},
             .err = "page number 2 is out of range. No user groups found"});
    // Page 1 of an empty list is not refused. It prints the headers and "Page 1 of 0".
    runCase(
        {.args = {"user-group", "list"},
         .replies = {{"UserGroupList", fake::Reply::ok(R"({"page":1,"page_size":50})")}},
         .out =
             "\nTotal User Groups: 0\n\nGROUP NAME  NETWORK GROUP  USERS\n----------  -------------  -----\n"
             "\nPage 1 of 0 (Page Size: 50)\n"});
    // A page size of 0 fails the local check, so no request is made.
    runCase({.args = {"user-group", "list", "--page-size", "0"},
             .err = "page size must be >= 1, got 0",
             .calls = std::vector<Call>{}});
}

}  // namespace
}  // namespace e2e
