// Deletes from a list (--from-file) on the six delete commands, and through
// them the row runner every bulk command shares: each row's line, failed
// rows, the early stop, the summary, --dry-run, --json and stop signals.
#include "bulk_case.h"

namespace e2e {
namespace {

class BulkDeleteTest : public BulkTest {};

// One row at a time: the calls, and the replies queued per method, come in
// row order (bulk_parallel_test.cpp has rows at work at once).
std::vector<std::string> withFile(std::vector<std::string> args, std::vector<std::string> more = {}) {
    args.insert(args.end(), {"--from-file", "rows.txt", "--parallel", "1"});
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

Call userDelete(const std::string& name) {
    return authCall("UserDelete", R"({"username":")" + name + R"("})");
}

fake::Reply refused(grpc::StatusCode code, const std::string& reason) {
    return fake::Reply::error(code, R"(desc = {"errorCode":500,"errorReason":")" + reason + R"("})");
}

const std::vector<std::string> kUserDelete = {"user", "delete"};

// Each command sends its single request for each line and prints its
// single success line.
TEST_F(BulkDeleteTest, EachCommandDeletesEveryLine) {
    const auto deletes = [](std::vector<std::string> command, const std::string& method,
                            const std::string& field, const std::string& line1, const std::string& line2) {
        const auto request = [&](const std::string& value) {
            return R"({")" + field + R"(":")" + value + R"("})";
        };
        return BulkCase{.args = withFile(std::move(command)),
                        .fileText = "a1\nb2\n",
                        .replies = {{method, fake::Reply::ok()}},
                        .out = line1 + "\n" + line2 + "\n",
                        .calls = {authCall(method, request("a1")), authCall(method, request("b2"))}};
    };
    runBulkCases({
        {"user", deletes({"user", "delete"}, "UserDelete", "username", "Successfully deleted user named a1",
                         "Successfully deleted user named b2")},
        {"user group",
         deletes({"user-group", "delete"}, "UserGroupDelete", "group_name",
                 "Successfully deleted user group 'a1'", "Successfully deleted user group 'b2'")},
        {"network", deletes({"network", "delete"}, "NetworkDelete", "id", "Successfully deleted network 'a1'",
                            "Successfully deleted network 'b2'")},
        {"network group",
         deletes({"network-group", "delete"}, "NetworkGroupDelete", "id",
                 "Successfully deleted Network group 'a1'", "Successfully deleted Network group 'b2'")},
        {"service node",
         deletes({"service-node", "delete"}, "ServiceNodeDelete", "id",
                 "Successfully deleted service node 'a1'", "Successfully deleted service node 'b2'")},
        {"audit template",
         deletes({"audit", "delete-template"}, "AuditDeleteTemplate", "id",
                 "Successfully deleted template id a1", "Successfully deleted template id b2")},
        {"standard input",
         {.args = {"user", "delete", "--from-file", "-", "--parallel", "1"},
          .stdinText = "alice\nbob\n",
          .replies = {{"UserDelete", fake::Reply::ok()}},
          .out = "Successfully deleted user named alice\nSuccessfully deleted user named bob\n",
          .calls = {userDelete("alice"), userDelete("bob")}}},
        {"nothing to do", {.args = withFile(kUserDelete), .fileText = "# none yet\n\n"}},
    });
}

// A failed row says which row and value failed, with the single command's
// message, and the run goes on; the summary is the error.
TEST_F(BulkDeleteTest, FailedRowsAndTheRunGoesOn) {
    runBulkCases({
        {"a failed row in the middle",
         {.args = withFile(kUserDelete),
          .fileText = "alice\nbob\ncarol\n",
          .replies = {{"UserDelete", fake::Reply::ok()},
                      {"UserDelete", refused(grpc::StatusCode::NOT_FOUND, "user 'bob' does not exist")},
                      {"UserDelete", fake::Reply::ok()}},
          .out = "Successfully deleted user named alice\nSuccessfully deleted user named carol\n",
          .errLines = {"row 2 (bob): failed to delete user: user 'bob' does not exist",
                       "2 of 3 users deleted; 1 failed (row 2)"},
          .calls = {userDelete("alice"), userDelete("bob"), userDelete("carol")}}},
        {"every row failed, one word for one row",
         {.args = withFile(kUserDelete),
          .fileText = "alice\n",
          .replies = {{"UserDelete", refused(grpc::StatusCode::PERMISSION_DENIED, "not yours")}},
          .errLines = {"row 1 (alice): failed to delete user: not yours",
                       "0 of 1 user deleted; 1 failed (row 1)"},
          .calls = {userDelete("alice")}}},
        {"values and reasons are escaped",
         {.args = withFile(kUserDelete),
          .fileText = "ok\x1b[2J\nbad\tname\n",
          .replies = {{"UserDelete", fake::Reply::ok()},
                      {"UserDelete", refused(grpc::StatusCode::INVALID_ARGUMENT, "no\\nway\\u001b")}},
          .out = "Successfully deleted user named ok\\x1b[2J\n",
          .errLines = {"row 2 (bad\\x09name): failed to delete user: no\\x0away\\x1b",
                       "1 of 2 users deleted; 1 failed (row 2)"},
          .calls = {userDelete("ok\\u001b[2J"), userDelete("bad\\tname")}}},
    });
}

// A refused session or an unreachable Manager stops the run: the rows left
// are counted and numbered but not tried. A delete the Manager's going away
// cut off after it left may have been done: it is told apart from the
// failed rows, and stops the run too.
TEST_F(BulkDeleteTest, EarlyStop) {
    const auto stopsAtRow2 = [](fake::Reply second, const std::string& line, const std::string& what) {
        return BulkCase{.args = withFile(kUserDelete),
                        .fileText = "alice\nbob\ncarol\n\n# last\ndave\n",
                        .replies = {{"UserDelete", fake::Reply::ok()}, {"UserDelete", std::move(second)}},
                        .out = "Successfully deleted user named alice\n",
                        .errLines = {"row 2 (bob): " + line,
                                     "1 of 4 users deleted; 1 " + what + " (row 2), 2 not tried (rows 3, 6)"},
                        .calls = {userDelete("alice"), userDelete("bob")}};
    };
    const auto cutOff = [&](fake::Reply second, const std::string& reason) {
        return stopsAtRow2(std::move(second), "may have been deleted: " + reason, "may have been deleted");
    };
    runBulkCases({
        {"expired token", stopsAtRow2(refused(grpc::StatusCode::UNAUTHENTICATED, "token expired"),
                                      "failed to delete user: token expired", "failed")},
        {"unavailable",
         cutOff(fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "desc = shutting down"), "shutting down")},
        {"deadline exceeded",
         cutOff(fake::Reply::error(grpc::StatusCode::DEADLINE_EXCEEDED, "desc = too slow"), "too slow")},
        {"cancelled",
         cutOff(fake::Reply::error(grpc::StatusCode::CANCELLED, "desc = going away"), "going away")},
        {"past KOVACLI_TIMEOUT",
         {.args = withFile(kUserDelete),
          .fileText = "alice\nbob\n",
          .replies = {{"UserDelete", fake::Reply::stall()}},
          .env = {{"KOVACLI_TIMEOUT", "1"}},
          .errLines = {"row 1 (alice): may have been deleted: timed out after 1 s",
                       "0 of 2 users deleted; 1 may have been deleted (row 1), 1 not tried (row 2)"},
          .calls = {userDelete("alice")}}},
        // The rows left are counted as they come, so counting them holds no
        // values: a value repeated among them counts each time; one that
        // was tried is still skipped.
        {"repeats after the stop",
         {.args = withFile(kUserDelete),
          .fileText = "alice\nbob\ncarol\ncarol\nalice\n",
          .replies = {{"UserDelete", fake::Reply::ok()},
                      {"UserDelete", refused(grpc::StatusCode::UNAUTHENTICATED, "token expired")}},
          .out = "Successfully deleted user named alice\n",
          .errLines = {"row 2 (bob): failed to delete user: token expired",
                       "1 of 4 users deleted; 1 failed (row 2), 2 not tried (rows 3-4)"},
          .calls = {userDelete("alice"), userDelete("bob")}}},
        {"not signed in",
         {.args = withFile(kUserDelete),
          .fileText = "alice\nbob\n",
          .tokens = std::nullopt,
          .errLines = {"row 1 (alice): please login to your admin account first",
                       "0 of 2 users deleted; 1 failed (row 1), 1 not tried (row 2)"}}},
    });
}

// The rules of a value list: white space trimmed, empty lines and comments
// skipped, CRLF and a byte-order mark taken, a repeated value done once; a
// line that is not UTF-8 or is too long fails alone.
TEST_F(BulkDeleteTest, ValueListLines) {
    runBulk({.args = withFile(kUserDelete),
             .fileText = "\xEF\xBB\xBF"
                         "alice\r\n# a comment\n\n  bob \t\r\nalice\n\xff\xfe\n" +
                         std::string(64 * 1024 + 1, 'x') + "\ncarol",
             .replies = {{"UserDelete", fake::Reply::ok()}},
             .out = "Successfully deleted user named alice\nSuccessfully deleted user named bob\n"
                    "Successfully deleted user named carol\n",
             .errLines = {"row 6: not valid UTF-8", "row 7: line longer than 64 KiB",
                          "3 of 5 users deleted; 2 failed (rows 6-7)"},
             .calls = {userDelete("alice"), userDelete("bob"), userDelete("carol")}});
}

// --dry-run changes nothing: each value is looked up, by a read of each
// where the Manager has one, else in one walk of the listing.
TEST_F(BulkDeleteTest, DryRun) {
    const fake::Reply networks = fake::Reply::ok(R"({"total":2,"networks":[{"id":"n1"},{"id":"n2"}]})");
    runBulkCases({
        {"one listing walk",
         {.args = withFile({"network", "delete"}, {"--dry-run"}),
          .fileText = "n1\nn9\nn2\n",
          .replies = {{"NetworkList", networks}},
          .out = "Would delete network 'n1'\nWould delete network 'n2'\n",
          .errLines = {"row 2 (n9): network 'n9' does not exist",
                       "2 of 3 networks would be deleted; 1 failed (row 2)"},
          .calls = {authCall("NetworkList", R"({"page":1,"page_size":500})")}}},
        {"a read of each value",
         {.args = withFile(kUserDelete, {"--dry-run"}),
          .fileText = "alice\nghost\n",
          .replies = {{"UserGet", fake::Reply::ok()},
                      {"UserGet", refused(grpc::StatusCode::NOT_FOUND, "user 'ghost' does not exist")}},
          .out = "Would delete user named alice\n",
          .errLines = {"row 2 (ghost): user named ghost does not exist",
                       "1 of 2 users would be deleted; 1 failed (row 2)"},
          .calls = {authCall("UserGet", R"({"username":"alice"})"),
                    authCall("UserGet", R"({"username":"ghost"})")}}},
        {"all there",
         {.args = withFile({"audit", "delete-template"}, {"--dry-run"}),
          .fileText = "20001\n20002\n",
          .replies = {{"AuditListTemplates",
                       fake::Reply::ok(R"({"templates":[{"audit_id":"20002"},{"audit_id":"20001"}]})")}},
          .out = "Would delete template id 20001\nWould delete template id 20002\n",
          .calls = {authCall("AuditListTemplates")}}},
        {"a failed walk stops the run",
         {.args = withFile({"network-group", "delete"}, {"--dry-run"}),
          .fileText = "g1\ng2\n",
          .replies = {{"NetworkGroupList", refused(grpc::StatusCode::INTERNAL, "database down")}},
          .errLines = {"row 1 (g1): failed to look up network groups: database down",
                       "0 of 2 network groups would be deleted; 1 failed (row 1), 1 not tried (row 2)"},
          .calls = {authCall("NetworkGroupList", R"({"page":1,"page_size":500})")}}},
    });
}

// --json: one object per row on standard output and nothing else there;
// the failure lines and the summary still go to standard error.
TEST_F(BulkDeleteTest, JsonLines) {
    runBulkCases({
        {"deleted, failed, not tried",
         {.args = withFile(kUserDelete, {"--json"}),
          .fileText = "alice\n\xff\nbob\n\"q\"\n",
          .replies = {{"UserDelete", fake::Reply::ok()},
                      {"UserDelete", refused(grpc::StatusCode::UNAUTHENTICATED, "token <revoked>")}},
          .out =
              R"({"row":1,"value":"alice","status":"deleted"})"
              "\n"
              R"({"row":2,"value":null,"status":"failed","error":"not valid UTF-8"})"
              "\n"
              R"({"row":3,"value":"bob","status":"failed","error":"failed to delete user: token \u003crevoked\u003e"})"
              "\n"
              R"({"row":4,"value":"\"q\"","status":"not-tried"})"
              "\n",
          .errLines = {"row 2: not valid UTF-8", "row 3 (bob): failed to delete user: token <revoked>",
                       "1 of 4 users deleted; 2 failed (rows 2-3), 1 not tried (row 4)"},
          .calls = {userDelete("alice"), userDelete("bob")}}},
        {"may have been deleted",
         {.args = withFile(kUserDelete, {"--json"}),
          .fileText = "alice\nbob\n",
          .replies = {{"UserDelete",
                       fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "desc = shutting down")}},
          .out = R"({"row":1,"value":"alice","status":"unknown","error":"shutting down"})"
                 "\n"
                 R"({"row":2,"value":"bob","status":"not-tried"})"
                 "\n",
          .errLines = {"row 1 (alice): may have been deleted: shutting down",
                       "0 of 2 users deleted; 1 may have been deleted (row 1), 1 not tried (row 2)"},
          .calls = {userDelete("alice")}}},
        {"--jq over each row's line",
         {.args =
              withFile(kUserDelete, {"--jq", R"jq(select(.status != "deleted") | "\(.row) \(.value)")jq"}),
          .fileText = "alice\nbob\n",
          .replies = {{"UserDelete", fake::Reply::ok()},
                      {"UserDelete", refused(grpc::StatusCode::NOT_FOUND, "no such user")}},
          .out = "2 bob\n",
          .errLines = {"row 2 (bob): failed to delete user: no such user",
                       "1 of 2 users deleted; 1 failed (row 2)"},
          .calls = {userDelete("alice"), userDelete("bob")}}},
        // What was done before the filter failed is still told.
        {"a failing --jq keeps the summary",
         {.args = withFile(kUserDelete, {"--jq", R"jq(if .row == 2 then error("boom") else . end)jq"}),
          .fileText = "alice\nbob\ncarol\ndave\n",
          .replies = {{"UserDelete", fake::Reply::ok()}},
          .out = R"({"row":1,"value":"alice","status":"deleted"})"
                 "\n",
          .errLines = {"--jq: boom; 2 of 4 users deleted; 2 not tried (rows 3-4)"},
          .calls = {userDelete("alice"), userDelete("bob")}}},
        {"dry run",
         {.args = withFile({"service-node", "delete"}, {"--json", "--dry-run"}),
          .fileText = "s1\n",
          .replies = {{"ServiceNodeGetInfo", fake::Reply::ok()}},
          .out = R"({"row":1,"value":"s1","status":"would-delete"})"
                 "\n",
          .calls = {authCall("ServiceNodeGetInfo", R"({"id":"s1"})")}}},
    });
}

// The file replaces the single flag, which stays required without it; the
// bulk flags go with the file only. All refused before any call.
TEST_F(BulkDeleteTest, FlagRules) {
    runBulkCases({
        {"file beside the single flag",
         {.args = withFile(kUserDelete, {"-u", "alice"}),
          .errLines = {"--from-file cannot be combined with --username"}}},
        {"file beside --id",
         {.args = withFile({"network", "delete"}, {"--id", "n1"}),
          .errLines = {"--from-file cannot be combined with --id"}}},
        {"neither", {.args = {"network", "delete"}, .errLines = {"required flag(s) \"id\" not set"}}},
        {"--json alone",
         {.args = {"user", "delete", "-u", "alice", "--json"},
          .errLines = {"--json only applies with --from-file"}}},
        {"--jq alone",
         {.args = {"user", "delete", "-u", "alice", "--jq", "."},
          .errLines = {"--jq only applies with --from-file"}}},
        {"--dry-run alone",
         {.args = {"network-group", "delete", "--dry-run"},
          .errLines = {"--dry-run only applies with --from-file"}}},
        {"empty file name",
         {.args = {"user-group", "delete", "--from-file", ""},
          .errLines = {"--from-file needs a file name (\"-\": standard input)"}}},
        {"missing file",
         {.args = {"user-group", "delete", "--from-file", "absent.txt"},
          .errLines = {"open absent.txt: no such file or directory"}}},
    });
}

// Input that cannot be read ends the run; output that cannot be written
// stops it, as the run would go on without a record of what it did.
TEST_F(BulkDeleteTest, InputAndOutputFailures) {
    std::ofstream(workDir() / "rows.txt") << "alice\nbob\ncarol\n";
    runCases({
        {"a directory", {.args = {"user", "delete", "--from-file", "."}, .err = "read .: is a directory"}},
        {"a full disk",
         {.args = withFile(kUserDelete),
          .replies = {{"UserDelete", fake::Reply::ok()}},
          .stdoutFile = "/dev/full",
          .err =
              "failed to write output: No space left on device; 1 of 3 users deleted; 2 not tried (rows 2-3)",
          .calls = {{userDelete("alice")}}}},
    });
}

// A stop signal lets the row in flight finish; no row starts after it.
TEST_F(BulkDeleteTest, SignalFinishesTheRowInFlight) {
    runBulk({.args = withFile({"network", "delete"}),
             .fileText = "n1\nn2\nn3\n",
             .replies = {{"NetworkDelete", fake::Reply::after(std::chrono::seconds(3), fake::Reply::ok())}},
             .runUnder = {"/usr/bin/timeout", "--preserve-status", "-s", "TERM", "1"},
             .out = "Successfully deleted network 'n1'\n",
             .errLines = {"stopped by a signal: 1 of 3 networks deleted; 2 not tried (rows 2-3)"},
             .calls = {authCall("NetworkDelete", R"({"id":"n1"})")}});
}

// An input that never ends (a device, a FIFO, a pipe) is read on after a
// stop signal only for a moment, to count rows: the run still ends, saying
// that the rest was not read. Nothing was deleted: the one row, endless,
// never ended before the signal.
TEST_F(BulkDeleteTest, SignalEndsAnEndlessInput) {
    runBulk(
        {.args = {"user", "delete", "--from-file", "/dev/zero"},
         .runUnder = {"/usr/bin/timeout", "--preserve-status", "-k", "10", "-s", "TERM", "1"},
         .errLines = {"stopped by a signal: 0 of 1 user deleted; 1 not tried (row 1); the rest of /dev/zero "
                      "was not read"}});
}

}  // namespace
}  // namespace e2e
