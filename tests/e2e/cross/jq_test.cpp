// --jq EXPR: the JSON a command would print, filtered with jq, each result
// on a line of its own: strings as their text, anything else as compact
// JSON; over one reply, the merged --all document, or each followed entry.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "bulk_case.h"
#include "cli_case.h"

namespace e2e {
namespace {

class JqTest : public CliTest {};

const std::string kTwoNetworks =
    R"({"total":"2","networks":[{"id":"n1","name":"office"},{"id":"n2","name":"lab, \"west\""}]})";

Case networkList(std::vector<std::string> more, std::string out, std::string err = "") {
    std::vector<std::string> args = {"network", "list"};
    args.insert(args.end(), more.begin(), more.end());
    return Case{.args = std::move(args),
                .replies = {{"NetworkList", fake::Reply::ok(kTwoNetworks)}},
                .out = std::move(out),
                .err = std::move(err)};
}

TEST_F(JqTest, ResultsEachOnALine) {
    runCases({
        {"strings raw", networkList({"--jq", ".networks[].name"}, "office\nlab, \"west\"\n")},
        {"others compact",
         networkList({"--jq", "(.networks[] | {id}), .total"}, "{\"id\":\"n1\"}\n{\"id\":\"n2\"}\n2\n")},
        {"a CSV report", networkList({"--jq", ".networks[] | [.id, .name] | @csv"},
                                     "\"n1\",\"office\"\n\"n2\",\"lab, \"\"west\"\"\"\n")},
        {"no results", networkList({"--jq", "empty"}, "")},
        {"beside --json", networkList({"--json", "--jq", ".networks | length"}, "2\n")},
        {"a reply that is not a list",
         {.args = {"manager-version", "--jq", ".current_version"},
          .replies = {{"ManagerGetVersion", fake::Reply::ok(R"({"current_version":"25.1"})")}},
          .out = "25.1\n"}},
    });
}

// What the filter printed before it failed stays; jq's message says why.
TEST_F(JqTest, AFailingFilterEndsTheOutput) {
    runCases({
        {"error()",
         networkList({"--jq", R"jq(.networks[] | if .id == "n2" then error("no \(.id)") else .id end)jq"},
                     "n1\n", "--jq: no n2")},
        {"a type error", networkList({"--jq", ".total | .[0]"}, "", "--jq: Cannot index string with number")},
    });
}

// An expression that does not compile is refused before any call.
TEST_F(JqTest, InvalidExpressionBeforeAnyCall) {
    runCases({
        {"syntax",
         {.args = {"network", "list", "--jq", ".networks["},
          .err = "invalid --jq expression: syntax error, unexpected $end (Unix shell quoting issues?) at "
                 "<top-level>, line 1",
          .calls = std::vector<Call>{}}},
        {"unknown function",
         {.args = {"config", "--jq", "nosuch(1)"},
          .err = "invalid --jq expression: nosuch/1 is not defined at <top-level>, line 1",
          .calls = std::vector<Call>{}}},
    });
}

// With --all the filter sees the one document of every page.
TEST_F(JqTest, AllPagesAreOneDocument) {
    runCase({.args = {"network", "list", "--all", "--page-size", "1", "--jq", "[.networks[].id]"},
             .replies = {{"NetworkList", fake::Reply::ok(R"({"total":"2","networks":[{"id":"n1"}]})")},
                         {"NetworkList", fake::Reply::ok(R"({"total":"2","networks":[{"id":"n2"}]})")}},
             .out = "[\"n1\",\"n2\"]\n"});
}

// With --follow each entry is filtered as it arrives.
TEST_F(JqTest, FollowFiltersEachEntry) {
    runCase(
        {.args = {"audit", "log", "--follow", "--interval", "1s", "--jq", ".id"},
         .replies = {{"AuditListLogs", fake::Reply::ok(R"({"total":"2","logs":[{"id":"L2"},{"id":"L1"}]})")},
                     {"AuditListLogs", fake::Reply::error(grpc::StatusCode::NOT_FOUND, "gone")}},
         .out = "L1\nL2\n",
         .err = "failed to get audit log details: gone"});
}

// A name anyone could have chosen reaches a pipe as it is, a terminal
// with its control characters escaped.
TEST_F(JqTest, TerminalGetsControlCharactersEscaped) {
    const std::string reply = R"({"networks":[{"name":"a\u001b]0;owned\u0007\tb"}]})";
    runCase({.args = {"network", "list", "--jq", ".networks[].name"},
             .replies = {{"NetworkList", fake::Reply::ok(reply)}},
             .out = "a\x1b]0;owned\x07\tb\n"});

    int master = -1, terminal = -1;
    termios raw{};
    ::cfmakeraw(&raw);  // the screen shows the bytes as written
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, &raw, nullptr), 0);
    runCase({.args = {"network", "list", "--jq", ".networks[].name"},
             .replies = {{"NetworkList", fake::Reply::ok(reply)}},
             .stdoutFile = ::ttyname(terminal)});
    const std::string shown = "a\\x1b]0;owned\\x07\tb\n";
    EXPECT_EQ(readUpTo(master, shown), shown);
    ::close(terminal);
    ::close(master);
}

// A value nested a million levels deep is freed and looked for in another;
// what a run leaves behind is freed at the end.
TEST_F(JqTest, DeeplyNestedValues) {
    const std::string deep = "(reduce range(1000000) as $i (null; [.]))";
    runCases({
        {"freed inside jq", networkList({"--jq", deep + " | length"}, "1\n")},
        {"looked for in another",
         networkList({"--jq", deep + " as $x | " + deep + " | contains($x)"}, "true\n")},
        {"kept by a failed run",
         networkList({"--jq", deep + " as $x | error(\"deep\"), $x"}, "", "--jq: deep")},
    });
}

class JqBulkTest : public BulkTest {};

// A bulk run filters each row's line: there too a deep value is freed, and
// every row is told.
TEST_F(JqBulkTest, DeeplyNestedValuesOnEachRow) {
    runBulk({.args = {"user", "delete", "--from-file", "rows.txt", "--parallel", "1", "--jq",
                      "(reduce range(1000000) as $i (null; [.])) as $x | .value"},
             .fileText = "alice\nbob\n",
             .replies = {{"UserDelete", fake::Reply::ok()}},
             .out = "alice\nbob\n",
             .calls = {authCall("UserDelete", R"({"username":"alice"})"),
                       authCall("UserDelete", R"({"username":"bob"})")}});
}

// input finds no more documents, and says so in words.
TEST_F(JqTest, InputHasNoMoreDocuments) {
    runCase(networkList({"--jq", ".total, input"}, "2\n", "--jq: No more inputs"));
}

// What debug and stderr write reaches standard error: into a pipe exact, at
// a terminal with its control characters escaped, as jq 1.6 writes it.
TEST_F(JqTest, DebugAndStderrMessages) {
    const std::string reply = R"({"networks":[{"name":"a\u009b\u202eb"}]})";
    const std::vector<std::string> args = {"network", "list", "--jq",
                                           ".networks[0].name | debug | stderr | empty"};
    const RunResult piped = run({.args = args, .replies = {{"NetworkList", fake::Reply::ok(reply)}}});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out, "");
    const std::string name =
        "\"a\xc2\x9b\xe2\x80\xae"
        "b\"";
    EXPECT_EQ(piped.err, "[\"DEBUG:\"," + name + "]\n" + name);

    int master = -1, terminal = -1;
    termios raw{};
    ::cfmakeraw(&raw);
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, &raw, nullptr), 0);
    const RunResult shown =
        run({.args = args,
             .replies = {{"NetworkList", fake::Reply::ok(reply)}},
             .runUnder = {"/bin/sh", "-c", "exec \"$@\" 2>" + std::string(::ttyname(terminal)), "sh"}});
    EXPECT_EQ(shown.exitCode, 0);
    const std::string want = "[\"DEBUG:\",\"a\\u009b\\u202eb\"]\n\"a\\u009b\\u202eb\"";
    EXPECT_EQ(readUpTo(master, want), want);
    ::close(terminal);
    ::close(master);
}

// Every command that takes --json takes --jq.
TEST_F(JqTest, HelpShowsTheFlagBesideJson) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"network", "list"}, {"config"}, {"audit", "log"}, {"user", "import"}, {"user", "delete"}}) {
        std::vector<std::string> withHelp = args;
        withHelp.push_back("--help");
        const RunResult r = run({.args = withHelp, .managerDown = true});
        EXPECT_NE(r.out.find("--json"), std::string::npos) << args.back();
        EXPECT_NE(r.out.find("--jq string"), std::string::npos) << args.back() << "\n" << r.out;
    }
}

}  // namespace
}  // namespace e2e
