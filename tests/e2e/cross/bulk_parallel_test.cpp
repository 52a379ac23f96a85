// --parallel on the bulk commands: rows at work at once, answered in any
// order, still reported in row order with the summary of a run one row at
// a time; the early stop and a stop signal with rows at work.
#include "bulk_case.h"

namespace e2e {
namespace {

class BulkParallelTest : public BulkTest {};

using std::chrono::milliseconds;

std::vector<std::string> userDeletes(std::vector<std::string> more) {
    std::vector<std::string> args = {"user", "delete", "--from-file", "rows.txt"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

Call userDelete(const std::string& name) {
    return authCall("UserDelete", R"({"username":")" + name + R"("})");
}

// The answer to the delete of name, sent after delay.
std::pair<std::string, fake::Reply> deleteReply(const std::string& name, milliseconds delay,
                                                fake::Reply reply = fake::Reply::ok()) {
    return {"UserDelete", fake::Reply::to('"' + name + '"', fake::Reply::after(delay, std::move(reply)))};
}

fake::Reply refused(grpc::StatusCode code, const std::string& reason) {
    return fake::Reply::error(code, R"(desc = {"errorCode":500,"errorReason":")" + reason + R"("})");
}

// Answers that come last row first: the lines, the JSON lines and the
// summary are those of a run one row at a time, whatever --parallel says.
TEST_F(BulkParallelTest, AnswersInAnyOrderReportInRowOrder) {
    const std::vector<std::pair<std::string, fake::Reply>> replies = {
        deleteReply("alice", milliseconds(800)),
        deleteReply("bob", milliseconds(600), refused(grpc::StatusCode::NOT_FOUND, "no such user")),
        deleteReply("carol", milliseconds(400)), deleteReply("dave", milliseconds(200)),
        deleteReply("erin", milliseconds(0))};
    const std::string rows = "alice\nbob\n\xff\ncarol\ndave\nerin\n";
    const std::vector<Call> calls = {userDelete("alice"), userDelete("bob"), userDelete("carol"),
                                     userDelete("dave"), userDelete("erin")};
    const std::vector<std::string> errLines = {"row 2 (bob): failed to delete user: no such user",
                                               "row 3: not valid UTF-8",
                                               "4 of 6 users deleted; 2 failed (rows 2-3)"};
    const std::string lines =
        "Successfully deleted user named alice\nSuccessfully deleted user named carol\n"
        "Successfully deleted user named dave\nSuccessfully deleted user named erin\n";
    const std::string jsonLines = R"({"row":1,"value":"alice","status":"deleted"}
{"row":2,"value":"bob","status":"failed","error":"failed to delete user: no such user"}
{"row":3,"value":null,"status":"failed","error":"not valid UTF-8"}
{"row":4,"value":"carol","status":"deleted"}
{"row":5,"value":"dave","status":"deleted"}
{"row":6,"value":"erin","status":"deleted"}
)";
    const auto run = [&](std::vector<std::string> more, std::string out) {
        return BulkCase{.args = userDeletes(std::move(more)),
                        .fileText = rows,
                        .replies = replies,
                        .out = std::move(out),
                        .errLines = errLines,
                        .calls = calls,
                        .callsInAnyOrder = true};
    };
    runBulkCases({
        {"one at a time", run({"--parallel", "1"}, lines)},
        {"four at once", run({"--parallel", "4"}, lines)},
        {"the default", run({}, lines)},
        {"JSON lines, four at once", run({"--parallel", "4", "--json"}, jsonLines)},
    });
}

// A refused session stops the run: the rows at work when it is seen finish
// and count as what they came to, no row starts after it.
TEST_F(BulkParallelTest, EarlyStopFinishesTheRowsAtWork) {
    runBulk({.args = userDeletes({"--parallel", "3"}),
             .fileText = "r1\nr2\nr3\nr4\nr5\nr6\n",
             .replies = {deleteReply("r1", milliseconds(1500)),
                         deleteReply("r2", milliseconds(200),
                                     fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED, "token expired")),
                         deleteReply("r3", milliseconds(500))},
             .out = "Successfully deleted user named r1\nSuccessfully deleted user named r3\n",
             .errLines = {"row 2 (r2): failed to delete user: token expired",
                          "2 of 6 users deleted; 1 failed (row 2), 3 not tried (rows 4-6)"},
             .calls = {userDelete("r1"), userDelete("r2"), userDelete("r3")},
             .callsInAnyOrder = true});
}

// A stop signal while rows are at work: they finish, no row starts after.
TEST_F(BulkParallelTest, SignalFinishesTheRowsAtWork) {
    const auto reply = fake::Reply::after(std::chrono::seconds(3), fake::Reply::ok());
    runBulk(
        {.args = {"network", "delete", "--from-file", "rows.txt", "--parallel", "3"},
         .fileText = "n1\nn2\nn3\nn4\nn5\n",
         .replies = {{"NetworkDelete", reply}},
         .runUnder = {"/usr/bin/timeout", "--preserve-status", "-s", "TERM", "1"},
         .out = "Successfully deleted network 'n1'\nSuccessfully deleted network 'n2'\n"
                "Successfully deleted network 'n3'\n",
         .errLines = {"stopped by a signal: 3 of 5 networks deleted; 2 not tried (rows 4-5)"},
         .calls = {authCall("NetworkDelete", R"({"id":"n1"})"), authCall("NetworkDelete", R"({"id":"n2"})"),
                   authCall("NetworkDelete", R"({"id":"n3"})")},
         .callsInAnyOrder = true});
}

// A dry run's listing is fetched once for every row at work.
TEST_F(BulkParallelTest, DryRunListsOnce) {
    runBulk(
        {.args = {"network", "delete", "--from-file", "rows.txt", "--dry-run", "--parallel", "4"},
         .fileText = "n1\nn2\nn3\nn4\n",
         .replies = {{"NetworkList",
                      fake::Reply::after(
                          milliseconds(300),
                          fake::Reply::ok(R"({"total":2,"networks":[{"id":"n1"},{"id":"n3"}]})"))}},
         .out = "Would delete network 'n1'\nWould delete network 'n3'\n",
         .errLines = {"row 2 (n2): network 'n2' does not exist", "row 4 (n4): network 'n4' does not exist",
                      "2 of 4 networks would be deleted; 2 failed (rows 2, 4)"},
         .calls = {authCall("NetworkList", R"({"page":1,"page_size":500})")}});
}

// --parallel takes 1 to 32, refused otherwise before any call, and goes
// with --from-file only.
TEST_F(BulkParallelTest, ParallelOutOfRangeIsRefused) {
    runBulkCases({
        {"0",
         {.args = userDeletes({"--parallel", "0"}),
          .fileText = "alice\n",
          .errLines = {"invalid --parallel \"0\": want 1-32"}}},
        {"33",
         {.args = userDeletes({"--parallel", "33"}),
          .fileText = "alice\n",
          .errLines = {"invalid --parallel \"33\": want 1-32"}}},
        {"x",
         {.args = userDeletes({"--parallel", "x"}),
          .fileText = "alice\n",
          .errLines = {R"(invalid argument "x" for "--parallel" flag: "x" is not a number)"}}},
        {"import",
         {.args = {"user", "import", "rows.txt", "--parallel", "33"},
          .fileText = "username\nalice\n",
          .errLines = {"invalid --parallel \"33\": want 1-32"}}},
        {"without a file",
         {.args = {"user", "delete", "-u", "alice", "--parallel", "2"},
          .errLines = {"--parallel only applies with --from-file"}}},
    });
}

}  // namespace
}  // namespace e2e
