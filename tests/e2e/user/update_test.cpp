// user update: the user's values read from the listing, the named ones
// changed, the others sent back as they were; singly and from a CSV file.
#include <initializer_list>
#include <string>
#include <vector>

#include "bulk_case.h"
#include "cli_case.h"

namespace e2e {
namespace {

// A BulkTest, so the file-driven helpers (runBulk, runBulkCases, fileText, stdinText, errLines)
// are available as well as runCase.
class UserUpdateTest : public BulkTest {};

// One user of the listing, as the Manager sends it.
std::string entry(const std::string& name, std::initializer_list<std::string> groups, int limit, bool mfa) {
    // Joins the group names as quoted JSON strings, adding a comma before each one after the
    // first: {"staff","lab"} gives "staff","lab", and no groups gives an empty array. The name
    // goes in unescaped, so callers pass text that is already JSON-escaped.
    std::string groupList;
    for (const std::string& group : groups) {
        groupList += (groupList.empty() ? "\"" : ",\"") + group + "\"";
    }
    return R"({"username":")" + name + R"(","user_group":[)" + groupList + R"(],"device_limit":)" +
           std::to_string(limit) + R"(,"enforced_mfa":)" + (mfa ? "true" : "false") + "}";
}

// A listing page holding these entries, its total their number unless given.
fake::Reply listing(const std::vector<std::string>& entries, size_t total = 0) {
    std::string users;
    // Joins the entries with commas. An empty list gives "users":[].
    for (const std::string& e : entries) users += (users.empty() ? "" : ",") + e;
    // A total of 0 falls back to the number of entries. WalksThePagesOfTheFilter passes 501 to
    // announce more matches than the page holds.
    return fake::Reply::ok(R"({"total":)" + std::to_string(total ? total : entries.size()) + R"(,"users":[)" +
                           users + "]}");
}

// The base record most cases change: group staff, device limit 3, MFA off.
const std::string kAlice = entry("alice", {"staff"}, 3, false);

// The lookup the command is expected to make: the username as filter_name, 500 to a page, and no
// account_type key. The filter goes in raw, so escaped names must be passed already JSON-escaped.
Call listCall(const std::string& filter, int page = 1) {
    return authCall("RegularUserList", R"({"page":)" + std::to_string(page) +
                                           R"(,"page_size":500,"filter_name":")" + filter + R"("})");
}

// Every update sends all three fields. user_group is a single string, not an array, and fields
// that were not named carry the values read from the listing.
Call updateCall(const std::string& name, int limit, const std::string& group, bool mfa) {
    return authCall("UserUpdate", R"({"username":")" + name + R"(","device_limit":)" + std::to_string(limit) +
                                      R"(,"user_group":")" + group + R"(","enforced_mfa":)" +
                                      (mfa ? "true" : "false") + "}");
}

// The single-user form for alice; callers' flags go after -u alice.
std::vector<std::string> update(std::vector<std::string> more) {
    std::vector<std::string> args = {"user", "update", "-u", "alice"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// One row at a time: the calls, and the replies queued per method, come in
// row order.
std::vector<std::string> fromFile(std::vector<std::string> more = {}) {
    // Extra flags such as --dry-run or --json go after the fixed ones.
    std::vector<std::string> args = {"user", "update", "--from-file", "rows.txt", "--parallel", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Each named field changes; the others go back as they were.
TEST_F(UserUpdateTest, ChangesOnlyWhatIsNamed) {
    // Each case reads once and then writes once, so the listing call comes before the update in
    // the expected calls.
    const auto changes = [](std::vector<std::string> flags, const std::string& out, Call call) {
        return Case{.args = update(std::move(flags)),
                    .replies = {{"RegularUserList", listing({kAlice})}, {"UserUpdate", fake::Reply::ok()}},
                    .out = out,
                    .calls = {{listCall("alice"), std::move(call)}}};
    };
    runCases({
        {"device limit", changes({"--device-limit", "5"}, "Updated user 'alice': device limit 3 -> 5\n",
                                 updateCall("alice", 5, "staff", false))},
        {"group", changes({"-g", "ops"}, "Updated user 'alice': group staff -> ops\n",
                          updateCall("alice", 3, "ops", false))},
        {"enforced MFA", changes({"--enforced-mfa"}, "Updated user 'alice': enforced MFA false -> true\n",
                                 updateCall("alice", 3, "staff", true))},
        {"all three",
         changes(
             {"--device-limit", "5", "--group-name", "ops", "--enforced-mfa=true"},
             "Updated user 'alice': device limit 3 -> 5, group staff -> ops, enforced MFA false -> true\n",
             updateCall("alice", 5, "ops", true))},
        {"a field named with its own value is no change",
         changes({"--device-limit", "3", "--enforced-mfa"},
                 "Updated user 'alice': enforced MFA false -> true\n",
                 updateCall("alice", 3, "staff", true))},
        {"MFA no longer enforced",
         {.args = update({"--enforced-mfa=false"}),
          .replies = {{"RegularUserList", listing({entry("alice", {}, 7, true)})},
                      {"UserUpdate", fake::Reply::ok()}},
          .out = "Updated user 'alice': enforced MFA true -> false\n",
          .calls = {{listCall("alice"), updateCall("alice", 7, "", false)}}}},
        {"the exact name among the filter's matches",
         {.args = update({"--device-limit", "4"}),
          .replies = {{"RegularUserList",
                       listing({entry("alice2", {"lab"}, 9, true), kAlice, entry("malice", {"x"}, 1, true)})},
                      {"UserUpdate", fake::Reply::ok()}},
          .out = "Updated user 'alice': device limit 3 -> 4\n",
          .calls = {{listCall("alice"), updateCall("alice", 4, "staff", false)}}}},
        {"a user without a group",
         {.args = update({"-g", "ops"}),
          .replies = {{"RegularUserList", listing({entry("alice", {}, 3, false)})},
                      {"UserUpdate", fake::Reply::ok()}},
          .out = "Updated user 'alice': group (none) -> ops\n",
          .calls = {{listCall("alice"), updateCall("alice", 3, "ops", false)}}}},
        {"a user in several groups gets the one named",
         {.args = update({"-g", "ops"}),
          .replies = {{"RegularUserList", listing({entry("alice", {"staff", "lab"}, 3, false)})},
                      {"UserUpdate", fake::Reply::ok()}},
          .out = "Updated user 'alice': group [staff lab] -> ops\n",
          .calls = {{listCall("alice"), updateCall("alice", 3, "ops", false)}}}},
        {"names escaped",
         {.args = {"user", "update", "-u", "a\x1b[2Jz", "-g", "o\xe2\x80\xaeps"},
          .replies = {{"RegularUserList", listing({entry("a\\u001b[2Jz", {"st\\taff"}, 3, false)})},
                      {"UserUpdate", fake::Reply::ok()}},
          .out = "Updated user 'a\\x1b[2Jz': group st\\x09aff -> o\\u202eps\n",
          .calls = {{listCall("a\\u001b[2Jz"), updateCall("a\\u001b[2Jz", 3, "o\xe2\x80\xaeps", false)}}}},
    });
}

// The exact name may be on any page of what the filter matches.
TEST_F(UserUpdateTest, WalksThePagesOfTheFilter) {
    // 500 near-miss names fill page 1, and a total of 501 means ceil(501/500) = 2 pages, so the
    // command must ask for page 2 to find "alice".
    std::vector<std::string> firstPage;
    for (int i = 0; i < 500; ++i) firstPage.push_back(entry("alice" + std::to_string(i), {"x"}, 1, true));
    runCase(
        {.args = update({"--device-limit", "6"}),
         .replies = {{"RegularUserList", listing(firstPage, 501)},
                     {"RegularUserList", listing({kAlice}, 501)},
                     {"UserUpdate", fake::Reply::ok()}},
         .out = "Updated user 'alice': device limit 3 -> 6\n",
         .calls = {{listCall("alice", 1), listCall("alice", 2), updateCall("alice", 6, "staff", false)}}});
}

// Nothing to change: said so, and nothing is sent.
TEST_F(UserUpdateTest, UnchangedSendsNothing) {
    // All three fields are named with their current values, so only the lookup is made.
    // "--enforced-mfa=false" still counts as naming a field.
    runCase({.args = update({"--device-limit", "3", "-g", "staff", "--enforced-mfa=false"}),
             .replies = {{"RegularUserList", listing({kAlice})}},
             .out = "User 'alice' unchanged\n",
             .calls = {{listCall("alice")}}});
}

// Local refusals come before any call; the others after the read, without
// a write.
TEST_F(UserUpdateTest, Refusals) {
    // Cases refused before any request; the explicit empty list of calls means no request may be
    // made.
    const auto before = [](std::vector<std::string> args, const std::string& err) {
        return Case{.args = std::move(args), .err = err, .calls = std::vector<Call>{}};
    };
    // The same message covers 0, 100 and -1, so the accepted range is 1 to 99.
    const std::string range = "device limit must be between 1 and 99";
    // The range error wins even with a valid -g beside it. "--device-limit=-1" uses "=" so -1 is
    // not read as a flag. A boolean flag takes no separate value word, so "false" is read as an
    // extra argument. Exact-name lookups, several groups with none named, and refusals from the
    // Manager fail after the read with no write. A missing sign-in fails before any call.
    runCases({
        {"no field named",
         before(update({}), "nothing to update: give --device-limit, --group-name or --enforced-mfa")},
        {"device limit 0", before(update({"--device-limit", "0"}), range)},
        {"device limit 100", before(update({"--device-limit", "100", "-g", "ops"}), range)},
        {"device limit negative", before(update({"--device-limit=-1"}), range)},
        {"empty group", before(update({"-g", ""}), "--group-name cannot be empty")},
        {"empty username",
         before({"user", "update", "-u", "", "--enforced-mfa"}, "username cannot be empty")},
        {"no username",
         before({"user", "update", "--enforced-mfa"}, "required flag(s) \"username\" not set")},
        {"a value word after a boolean flag",
         before(update({"--enforced-mfa", "false"}),
                "unknown command \"false\" for \"kovacli user update\"")},
        {"user absent",
         {.args = update({"--device-limit", "5"}),
          .replies = {{"RegularUserList", listing({entry("alice2", {"x"}, 3, false)})}},
          .err = "user 'alice' does not exist",
          .calls = {{listCall("alice")}}}},
        {"several groups and none named",
         {.args = update({"--device-limit", "5"}),
          .replies = {{"RegularUserList", listing({entry("alice", {"staff", "lab"}, 3, false)})}},
          .err = "user 'alice' is in 2 groups ([staff lab]) and an update keeps one: name the group",
          .calls = {{listCall("alice")}}}},
        {"listing refused",
         {.args = update({"--device-limit", "5"}),
          .replies = {{"RegularUserList",
                       fake::Reply::error(grpc::StatusCode::INTERNAL, "desc = database down")}},
          .err = "failed to look up user: database down",
          .calls = {{listCall("alice")}}}},
        {"update refused",
         {.args = update({"-g", "nope"}),
          .replies = {{"RegularUserList", listing({kAlice})},
                      {"UserUpdate", fake::Reply::error(grpc::StatusCode::NOT_FOUND,
                                                        "desc = user group 'nope' does not exist")}},
          .err = "failed to update user: user group 'nope' does not exist",
          .calls = {{listCall("alice"), updateCall("alice", 3, "nope", false)}}}},
        {"not signed in",
         {.args = update({"--device-limit", "5"}),
          .tokens = std::nullopt,
          .err = "please login to your admin account first",
          .calls = std::vector<Call>{}}},
    });
}

// Each row is one update; a failed row is reported and the run goes on.
TEST_F(UserUpdateTest, FromFile) {
    // Rows count the header as row 1, so "bob" is row 3. A bad cell fails its row before any
    // lookup (no listCall for bob). Empty cells keep the current value, so dave is read but not
    // written. The summary names each failed row. The other cases show columns in any order with
    // CRLF line ends, and "-" reading standard input.
    runBulkCases({
        {"a failed row in the middle",
         {.args = fromFile(),
          .fileText = "username,device-limit,group,enforced-mfa\n"
                      "alice,5,,\n"
                      "bob,abc,,\n"
                      "carol,,ops,yes\n"
                      "dave,,,\n"
                      "ghost,7,,\n",
          .replies = {{"RegularUserList", listing({kAlice})},
                      {"RegularUserList", listing({entry("carol", {"staff"}, 2, true)})},
                      {"RegularUserList", listing({entry("dave", {"lab"}, 1, false)})},
                      {"RegularUserList", listing({})},
                      {"UserUpdate", fake::Reply::ok()}},
          .out = "Updated user 'alice': device limit 3 -> 5\n"
                 "Updated user 'carol': group staff -> ops\n"
                 "User 'dave' unchanged\n",
          .errLines = {"row 3 (bob): device-limit \"abc\" is not a number",
                       "row 6 (ghost): user 'ghost' does not exist",
                       "2 of 5 users updated, 1 unchanged; 2 failed (rows 3, 6)"},
          .calls = {listCall("alice"), updateCall("alice", 5, "staff", false), listCall("carol"),
                    updateCall("carol", 2, "ops", true), listCall("dave"), listCall("ghost")}}},
        {"columns in any order, some left out",
         {.args = fromFile(),
          .fileText = "group,username\r\nops,alice\r\n",
          .replies = {{"RegularUserList", listing({kAlice})}, {"UserUpdate", fake::Reply::ok()}},
          .out = "Updated user 'alice': group staff -> ops\n",
          .calls = {listCall("alice"), updateCall("alice", 3, "ops", false)}}},
        {"standard input",
         {.args = {"user", "update", "--from-file", "-", "--parallel", "1"},
          .stdinText = "username,device-limit\nalice,9\n",
          .replies = {{"RegularUserList", listing({kAlice})}, {"UserUpdate", fake::Reply::ok()}},
          .out = "Updated user 'alice': device limit 3 -> 9\n",
          .calls = {listCall("alice"), updateCall("alice", 9, "staff", false)}}},
    });
}

// The cells a row may hold: enforced-mfa in three pairs of words, any case;
// the device limit as the single command checks it.
TEST_F(UserUpdateTest, FromFileCells) {
    // yes/no, 1/0 and true/false are accepted in any case; "maybe" is not. 0, 100 and a number too
    // large for any integer all give the range message. " 5" is refused because the space is not
    // trimmed. The device limit and an empty username are both checked before any lookup, so only
    // u1 to u4 make calls. Failed rows 6 to 11 are run together as "rows 6-11".
    runBulk(
        {.args = fromFile(),
         .fileText =
             "username,enforced-mfa,device-limit\n"
             "u1,yes,\nu2,No,\nu3,1,\nu4,FALSE,\nu5,maybe,\nu6,,0\nu7,,100\nu8,,99999999999999999999\n"
             "u9,, 5\n,true,\n",
         .replies = {{"RegularUserList", listing({entry("u1", {"g"}, 2, false)})},
                     {"RegularUserList", listing({entry("u2", {"g"}, 2, true)})},
                     {"RegularUserList", listing({entry("u3", {"g"}, 2, false)})},
                     {"RegularUserList", listing({entry("u4", {"g"}, 2, true)})},
                     {"UserUpdate", fake::Reply::ok()}},
         .out = "Updated user 'u1': enforced MFA false -> true\n"
                "Updated user 'u2': enforced MFA true -> false\n"
                "Updated user 'u3': enforced MFA false -> true\n"
                "Updated user 'u4': enforced MFA true -> false\n",
         .errLines = {"row 6 (u5): enforced-mfa \"maybe\" is not true or false (yes or no, 1 or 0)",
                      "row 7 (u6): device limit must be between 1 and 99",
                      "row 8 (u7): device limit must be between 1 and 99",
                      "row 9 (u8): device limit must be between 1 and 99",
                      "row 10 (u9): device-limit \" 5\" is not a number",
                      "row 11 (): username cannot be empty", "4 of 10 users updated; 6 failed (rows 6-11)"},
         .calls = {listCall("u1"), updateCall("u1", 2, "g", true), listCall("u2"),
                   updateCall("u2", 2, "g", false), listCall("u3"), updateCall("u3", 2, "g", true),
                   listCall("u4"), updateCall("u4", 2, "g", false)}});
}

// --dry-run reads each user, checks a group it names and says what would
// change; nothing is written.
TEST_F(UserUpdateTest, DryRun) {
    // The group list is fetched once, at bob's row, the first row that names a group. carol's
    // "ops" is then checked against that same list without a second call. bob's "nope" is not in
    // the list, so his row fails. Output reads "Would update", and no UserUpdate call is made.
    runBulk({.args = fromFile({"--dry-run"}),
             .fileText = "username,device-limit,group\nalice,5,\nbob,,nope\ncarol,,ops\ndave,3,\n",
             .replies = {{"RegularUserList", listing({kAlice})},
                         {"RegularUserList", listing({entry("bob", {"staff"}, 3, false)})},
                         {"RegularUserList", listing({entry("carol", {"staff"}, 3, false)})},
                         {"RegularUserList", listing({entry("dave", {"staff"}, 3, false)})},
                         {"UserGroupList", fake::Reply::ok(R"({"total":2,"user_groups":[{"group_name":"ops"},
                                                              {"group_name":"staff"}]})")}},
             .out = "Would update user 'alice': device limit 3 -> 5\n"
                    "Would update user 'carol': group staff -> ops\n"
                    "User 'dave' unchanged\n",
             .errLines = {"row 3 (bob): user group 'nope' does not exist",
                          "2 of 4 users would be updated, 1 unchanged; 1 failed (row 3)"},
             .calls = {listCall("alice"), listCall("bob"),
                       authCall("UserGroupList", R"({"page":1,"page_size":500})"), listCall("carol"),
                       listCall("dave")}});
}

// --json: one object per row, with the statuses of an update.
TEST_F(UserUpdateTest, JsonLines) {
    // Stdout gets one object per row: the row number, the username as "value", and the status.
    // Failed rows also carry "error" and repeat it on stderr. After carol's update is refused as
    // unauthenticated, dave's row is reported not-tried and gets no call, while the earlier local
    // failure (bad) did not stop the run.
    runBulkCases({
        {"updated, unchanged, failed, not tried",
         {.args = fromFile({"--json"}),
          .fileText = "username,device-limit\nalice,5\nbob,3\nbad,0\ncarol,6\ndave,7\n",
          .replies = {{"RegularUserList", listing({kAlice})},
                      {"RegularUserList", listing({entry("bob", {"staff"}, 3, false)})},
                      {"RegularUserList", listing({entry("carol", {"staff"}, 3, false)})},
                      {"UserUpdate", fake::Reply::ok()},
                      {"UserUpdate",
                       fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED, "desc = token expired")}},
          .out =
              R"({"row":2,"value":"alice","status":"updated"})"
              "\n"
              R"({"row":3,"value":"bob","status":"unchanged"})"
              "\n"
              R"({"row":4,"value":"bad","status":"failed","error":"device limit must be between 1 and 99"})"
              "\n"
              R"({"row":5,"value":"carol","status":"failed","error":"failed to update user: token expired"})"
              "\n"
              R"({"row":6,"value":"dave","status":"not-tried"})"
              "\n",
          .errLines = {"row 4 (bad): device limit must be between 1 and 99",
                       "row 5 (carol): failed to update user: token expired",
                       "1 of 5 users updated, 1 unchanged; 2 failed (rows 4-5), 1 not tried (row 6)"},
          .calls = {listCall("alice"), updateCall("alice", 5, "staff", false), listCall("bob"),
                    listCall("carol"), updateCall("carol", 6, "staff", false)}}},
        {"dry run",
         {.args = fromFile({"--json", "--dry-run"}),
          .fileText = "username,enforced-mfa\nalice,true\n",
          .replies = {{"RegularUserList", listing({kAlice})}},
          .out = R"({"row":2,"value":"alice","status":"would-update"})"
                 "\n",
          .calls = {listCall("alice")}}},
    });
}

// The header is checked before any call: every column known, none twice,
// the username there and a field beside it. The field flags do not go with
// the file.
TEST_F(UserUpdateTest, FileRefusals) {
    // Each case has only errLines and no replies, so the header or the flags are refused before
    // any request. An unknown column name is escaped in the message like any other text. The bare
    // update form shows that --dry-run is refused without --from-file.
    const auto refused = [](std::string fileText, const std::string& err) {
        return BulkCase{.args = fromFile(), .fileText = std::move(fileText), .errLines = {err}};
    };
    runBulkCases({
        {"unknown column",
         refused("username,limit\nalice,5\n",
                 "unknown column \"limit\": the columns are username, device-limit, group and enforced-mfa")},
        {"unknown column escaped",
         refused(
             "username,gr\x1bp\nalice,5\n",
             "unknown column \"gr\\x1bp\": the columns are username, device-limit, group and enforced-mfa")},
        {"repeated column",
         refused("username,group,group\nalice,a,b\n", "header on line 1: column \"group\" appears twice")},
        {"no username column", refused("device-limit\n5\n", "no username column")},
        {"no field column", refused("username\nalice\n",
                                    "nothing to update: give a device-limit, group or enforced-mfa column")},
        {"a field flag beside the file",
         {.args = fromFile({"--device-limit", "5"}),
          .errLines = {"--from-file cannot be combined with --device-limit"}}},
        {"the username beside the file",
         {.args = fromFile({"-u", "alice"}), .errLines = {"--from-file cannot be combined with --username"}}},
        {"--dry-run without the file",
         {.args = update({"--dry-run", "--device-limit", "5"}),
          .errLines = {"--dry-run only applies with --from-file"}}},
    });
}

// A user named twice is updated in row order, even with rows at work at
// once: the second row reads the user only once the first one's update is
// over.
TEST_F(UserUpdateTest, UserNamedTwiceUpdatedInTurn) {
    // Four rows may run at once, but both rows name alice. The lookup reply is held for 300 ms, so
    // a second lookup started early would come before the first update. The expected order list,
    // update, list, update holds the second row back. Both rows report 3 -> x because each lookup
    // returns kAlice.
    runBulk({.args = {"user", "update", "--from-file", "rows.txt", "--parallel", "4"},
             .fileText = "username,device-limit\nalice,5\nalice,6\n",
             .replies = {{"RegularUserList",
                          fake::Reply::after(std::chrono::milliseconds(300), listing({kAlice}))},
                         {"UserUpdate", fake::Reply::ok()}},
             .out = "Updated user 'alice': device limit 3 -> 5\nUpdated user 'alice': device limit 3 -> 6\n",
             .calls = {listCall("alice"), updateCall("alice", 5, "staff", false), listCall("alice"),
                       updateCall("alice", 6, "staff", false)}});
}

}  // namespace
}  // namespace e2e
