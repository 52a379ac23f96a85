// audit log --follow: the newest page, then each new entry once, through an
// unavailable, stalled or restarting Manager, until a failure, output that
// cannot be written or a signal ends it.
#include <google/protobuf/util/json_util.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "cli_case.h"
#include "manager/web-manager/api.grpc.pb.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
namespace pb = manager::v25::web_manager;
using std::chrono::steady_clock;

class AuditFollowTest : public CliTest {};

const std::string kRule = std::string(50, '-') + "\n";

// An entry as the tests list it: its id and log time, the rest empty.
struct Entry {
    Entry(const char* id, std::string time = "-") : id(id), time(std::move(time)) {}
    std::string id;
    std::string time;
};

// A page of entries, newest first as the Manager lists them.
fake::Reply entries(std::vector<Entry> list, const std::string& total = "99") {
    std::string logs;
    for (const auto& e : list)
        logs += std::string(logs.empty() ? "" : ",") + R"({"id":")" + e.id + R"(","log_time":")" + e.time +
                R"("})";
    return fake::Reply::ok(R"({"total":")" + total + R"(","logs":[)" + logs + "]}");
}
std::string blocks(std::vector<Entry> list) {
    std::string text;
    for (const auto& e : list) {
        text += kRule + "ID: " + e.id +
                "\nDEVICE:  | VIRTUAL IP: \nUSERNAME:  | USER TYPE: \nOPERATION:  | OBJECT: \n"
                "EVENT TYPE:  | RISK LEVEL: \nOPERATION RESULT: \nOVERVIEW: \nDETAIL: \nLOG TIME: " +
                e.time + "\n";
    }
    return text;
}
const fake::Reply kGone = fake::Reply::error(grpc::StatusCode::NOT_FOUND, "gone");
const std::string kGoneError = "failed to get audit log details: gone";
const std::string kUnavailable = "the Manager is unavailable; trying again every 1 s";
const std::string kBack = "the Manager is back; following the audit log again";

Call pageCall(int page, int size) {
    return authCall("AuditListLogs",
                    R"({"page":")" + std::to_string(page) + R"(","page_size":")" + std::to_string(size) +
                        R"(","user_types":["all"],"event_types":["all"],"risk_levels":["all"],
                                           "time_range":{"type":"threeDay"}})");
}

// The follow asked for these pages of two entries, in this order.
void expectPagesAsked(const std::vector<fake::RecordedCall>& calls, const std::vector<int>& pages) {
    ASSERT_EQ(calls.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        std::string diff;
        EXPECT_TRUE(fake::FakeManager::sameRequest("AuditListLogs", pageCall(pages[i], 2).request,
                                                   calls[i].json, &diff))
            << "call " << i + 1 << ": " << diff;
    }
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Standard error holds exactly these error lines.
void expectErrorLines(const std::string& err, const std::vector<std::string>& messages) {
    const auto errLines = lines(err);
    ASSERT_EQ(errLines.size(), messages.size()) << err;
    for (size_t i = 0; i < messages.size(); ++i) EXPECT_TRUE(isErrorLine(errLines[i] + "\n", messages[i]));
}

const std::vector<std::string> kFollow = {"audit", "log", "--follow", "--interval", "1s"};
std::vector<std::string> follow(std::vector<std::string> more) {
    std::vector<std::string> args = kFollow;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Two polls with news, one of them more than a page, a gap while the
// Manager is unavailable, then an expired session that ends the follow. A
// poll with news reads on to a page without any.
TEST_F(AuditFollowTest, PrintsEachNewEntryOnceUntilAFailure) {
    const Case c = {
        .args = follow({"--page-size", "2"}),
        .replies = {{"AuditListLogs", entries({"L3", "L2"})},
                    {"AuditListLogs", entries({"L4", "L3"})},
                    {"AuditListLogs", entries({"L2", "L1"})},
                    {"AuditListLogs", entries({"L7", "L6"})},  // a full page of news
                    {"AuditListLogs", entries({"L5", "L4"})},
                    {"AuditListLogs", entries({"L3", "L2"})},
                    {"AuditListLogs", fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "restarting")},
                    {"AuditListLogs", fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "restarting")},
                    {"AuditListLogs", entries({"L8", "L7"})},
                    {"AuditListLogs", entries({"L6", "L5"})},
                    {"AuditListLogs", fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED,
                                                         R"(desc = {"errorMsg":"token expired"})")}},
    };
    const RunResult r = run(c);
    EXPECT_EQ(r.out, blocks({"L2", "L3", "L4", "L5", "L6", "L7", "L8"}));
    expectErrorLines(r.err, {kUnavailable, kBack, "failed to get audit log details: token expired"});
    EXPECT_EQ(r.exitCode, 1);

    expectPagesAsked(manager()->calls(), {1, 1, 2, 1, 2, 3, 1, 1, 1, 2, 1});
}

// A poll walks no further than the page count of the total its first page
// gave, however many full pages of news the Manager keeps sending.
TEST_F(AuditFollowTest, APollStopsAtThePageCountOfItsTotal) {
    const Case c = {
        .args = follow({"--page-size", "2"}),
        .replies = {{"AuditListLogs", entries({"L2", "L1"}, "4")},
                    {"AuditListLogs", entries({"N2", "N1"}, "4")},
                    {"AuditListLogs", entries({"N4", "N3"}, "4")},
                    {"AuditListLogs", kGone}},
    };
    const RunResult r = run(c);
    EXPECT_EQ(r.out, blocks({"L1", "L2", "N3", "N4", "N1", "N2"}));
    EXPECT_TRUE(isErrorLine(r.err, kGoneError));
    EXPECT_EQ(r.exitCode, 1);
    expectPagesAsked(manager()->calls(), {1, 1, 2, 1});
}

// A Manager that reports an endless listing and sends the same page for
// every page number: the poll ends at the page that brings nothing new.
TEST_F(AuditFollowTest, AHostileTotalDoesNotHoldAPoll) {
    const std::string endless = "9223372036854775808";
    const Case c = {
        .args = follow({"--page-size", "2"}),
        .replies = {{"AuditListLogs", entries({"L2", "L1"}, endless)},
                    {"AuditListLogs", entries({"N2", "N1"}, endless)},
                    {"AuditListLogs", entries({"N4", "N3"}, endless)},
                    {"AuditListLogs", entries({"N4", "N3"}, endless)},
                    {"AuditListLogs", kGone}},
    };
    const RunResult r = run(c);
    EXPECT_EQ(r.out, blocks({"L1", "L2", "N3", "N4", "N1", "N2"}));
    EXPECT_TRUE(isErrorLine(r.err, kGoneError));
    EXPECT_EQ(r.exitCode, 1);
    expectPagesAsked(manager()->calls(), {1, 1, 2, 3, 1});
}

// An entry is its id, time and content together, wherever the Manager
// lists it above the oldest entry printed. Each case: the first page, one
// poll, then the end.
TEST_F(AuditFollowTest, AnEntryIsItsIdTimeAndContent) {
    const auto followed = [](std::vector<Entry> first, std::vector<Entry> poll, std::vector<Entry> printed) {
        return Case{.args = kFollow,
                    .replies = {{"AuditListLogs", entries(std::move(first))},
                                {"AuditListLogs", entries(std::move(poll))},
                                {"AuditListLogs", kGone}},
                    .out = blocks(std::move(printed)),
                    .err = kGoneError};
    };
    runCases({
        {"ids given again after a restart",
         followed({{"2", "t2"}, {"1", "t1"}}, {{"2", "t4"}, {"1", "t3"}, {"2", "t2"}, {"1", "t1"}},
                  {{"1", "t1"}, {"2", "t2"}, {"1", "t3"}, {"2", "t4"}})},
        {"empty ids", followed({{"", "t2"}, {"", "t1"}}, {{"", "t3"}, {"", "t2"}, {"", "t1"}},
                               {{"", "t1"}, {"", "t2"}, {"", "t3"}})},
        {"the same id for all", followed({{"x", "t1"}}, {{"x", "t3"}, {"x", "t2"}, {"x", "t1"}},
                                         {{"x", "t1"}, {"x", "t2"}, {"x", "t3"}})},
        {"a late entry between printed ones",
         followed({{"L3", "t3"}, {"L1", "t1"}}, {{"L4", "t4"}, {"L3", "t3"}, {"L2", "t2"}, {"L1", "t1"}},
                  {{"L1", "t1"}, {"L3", "t3"}, {"L2", "t2"}, {"L4", "t4"}})},
        {"history below the oldest printed",
         followed({{"L2", "t2"}}, {{"L3", "t3"}, {"L2", "t2"}, {"L1", "t1"}}, {{"L2", "t2"}, {"L3", "t3"}})},
        {"an entry listed twice", followed({{"L1"}}, {{"L2"}, {"L2"}, {"L1"}}, {{"L1"}, {"L2"}})},
    });
}

// The Manager unavailable, restarting (a call cut off by its shutdown) or
// too slow: waited for, and the next entry printed once it is back.
TEST_F(AuditFollowTest, AnUnavailableManagerIsWaitedFor) {
    const auto gap = [](fake::Reply reply, std::map<std::string, std::optional<std::string>> env = {}) {
        return Case{.args = kFollow,
                    .replies = {{"AuditListLogs", entries({"L1"})},
                                {"AuditListLogs", std::move(reply)},
                                {"AuditListLogs", entries({"L2", "L1"})},
                                {"AuditListLogs", kGone}},
                    .env = std::move(env)};
    };
    const auto error = [](grpc::StatusCode code) { return fake::Reply::error(code, "restarting"); };
    const struct {
        std::string name;
        Case c;
        bool waited;  // the gap was reported
    } cases[] = {
        {"unavailable", gap(error(grpc::StatusCode::UNAVAILABLE)), true},
        {"cancelled", gap(error(grpc::StatusCode::CANCELLED)), true},
        {"deadline exceeded", gap(error(grpc::StatusCode::DEADLINE_EXCEEDED)), true},
        // Cut off after three intervals, without KOVACLI_TIMEOUT too.
        {"stalled", gap(fake::Reply::stall()), true},
        {"stalled past KOVACLI_TIMEOUT", gap(fake::Reply::stall(), {{"KOVACLI_TIMEOUT", "5"}}), true},
        // Three intervals are longer than KOVACLI_TIMEOUT.
        {"slower than KOVACLI_TIMEOUT",
         gap(fake::Reply::after(std::chrono::seconds(2), entries({"L2", "L1"})), {{"KOVACLI_TIMEOUT", "1"}}),
         false},
    };
    for (const auto& [name, c, waited] : cases) {
        SCOPED_TRACE(name);
        const RunResult r = run(c);
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.out, blocks({"L1", "L2"}));
        expectErrorLines(r.err,
                         waited ? std::vector{kUnavailable, kBack, kGoneError} : std::vector{kGoneError});
        EXPECT_EQ(r.exitCode, 1);
    }
}

// Waits up to a minute for done(); false when it never came.
template <typename Done>
bool eventually(Done done) {
    for (const auto end = steady_clock::now() + std::chrono::minutes(1); steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The Manager shuts down while a poll waits for its answer, stays away for
// a few polls and comes back on the same port: the follow goes on, and
// notices it back within a few intervals, not after gRPC's backoff.
TEST_F(AuditFollowTest, AManagerRestartIsWaitedFor) {
    auto first = std::make_unique<fake::FakeManager>();
    ASSERT_TRUE(first->started());
    const std::string address = first->address();
    first->script("AuditListLogs", entries({"L1"}));
    first->script("AuditListLogs", fake::Reply::stall());
    std::unique_ptr<fake::FakeManager> second;
    std::chrono::duration<double> noticed{};
    std::thread restarter([&] {
        if (!eventually([&] { return first->calls().size() >= 2; })) return;
        first.reset();
        std::this_thread::sleep_for(std::chrono::seconds(4));
        second = std::make_unique<fake::FakeManager>(address);
        second->script("AuditListLogs", entries({"L2", "L1"}));
        second->script("AuditListLogs", kGone);
        const auto back = steady_clock::now();
        if (eventually([&] { return !second->calls().empty(); })) noticed = steady_clock::now() - back;
    });
    const RunResult r =
        run({.args = kFollow, .managerDown = true, .env = {{"KOVACLI_MANAGER_ADDRESS", address}}});
    restarter.join();
    ASSERT_TRUE(second && second->started());
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.out, blocks({"L1", "L2"}));
    expectErrorLines(r.err, {kUnavailable, kBack, kGoneError});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_GT(noticed.count(), 0);
    EXPECT_LT(noticed.count(), 5) << "seconds until the follow called the Manager that came back";
}

// One JSON object per entry and line, oldest first.
TEST_F(AuditFollowTest, JsonLines) {
    const RunResult r =
        run({.args = follow({"--json"}),
             .replies = {{"AuditListLogs", entries({"L2", "L1"})}, {"AuditListLogs", kGone}}});
    const auto outLines = lines(r.out);
    ASSERT_EQ(outLines.size(), 2u) << r.out;
    EXPECT_EQ(outLines[0].rfind(R"({"id":"L1",)", 0), 0u) << outLines[0];
    EXPECT_EQ(outLines[1].rfind(R"({"id":"L2",)", 0), 0u) << outLines[1];
    EXPECT_TRUE(isErrorLine(r.err, kGoneError));
    EXPECT_EQ(r.exitCode, 1);
}

// The first write that fails, or falls short, ends the follow before the
// next poll.
TEST_F(AuditFollowTest, OutputThatCannotBeWrittenEndsIt) {
    const auto written = [](std::vector<std::string> args, std::string stdoutFile,
                            std::vector<std::string> runUnder, std::string err) {
        return Case{.args = std::move(args),
                    .replies = {{"AuditListLogs", entries({"L2", "L1"})}, {"AuditListLogs", kGone}},
                    .runUnder = std::move(runUnder),
                    .stdoutFile = std::move(stdoutFile),
                    .err = std::move(err),
                    .calls = std::vector<Call>{pageCall(1, 50)}};
    };
    const std::string file = (workDir() / "out.txt").string();
    std::ofstream{file};
    // SIGPIPE ignored, as under systemd; the pipe's reader is gone already.
    const std::vector<std::string> closedPipe = {
        "/usr/bin/perl", "-e",
        R"(pipe(my $r, my $w) or die; close $r; open(STDOUT, ">&", $w) or die; $SIG{PIPE} = "IGNORE"; exec @ARGV)"};
    runCases({
        {"full disk", written(kFollow, "/dev/full", {}, "failed to write output: No space left on device")},
        {"full disk, JSON",
         written(follow({"--json"}), "/dev/full", {}, "failed to write output: No space left on device")},
        {"short write", written(kFollow, file, {"/usr/bin/prlimit", "--fsize=100"},
                                "failed to write output: File too large")},
        {"no reader", written(kFollow, "", closedPipe, "failed to write output: Broken pipe")},
    });
    EXPECT_EQ(fileContent(file), blocks({"L1", "L2"}).substr(0, 100));
}

// `audit log -f | head -n 1`: the follow ends when head does, while it
// waits for the next poll (an hour away), as SIGPIPE ends a writer, or
// with status 1 when SIGPIPE is ignored.
TEST_F(AuditFollowTest, AReaderThatGoesAwayEndsIt) {
    const auto piped = [](std::string trap, std::string err, int exit) {
        return Case{.args = {"audit", "log", "-f", "--interval", "1h"},
                    .replies = {{"AuditListLogs", entries({"L1"})}},
                    .runUnder = {"/usr/bin/timeout", "-s", "KILL", "30", "/bin/bash", "-c",
                                 trap + R"("$@" | head -n 1; exit "${PIPESTATUS[0]}")", "bash"},
                    .out = kRule,
                    .err = std::move(err),
                    .exit = exit};
    };
    runCases({
        {"SIGPIPE", piped("", "", 128 + SIGPIPE)},
        {"SIGPIPE ignored", piped(R"(trap "" PIPE; )", "failed to write output: Broken pipe", 1)},
    });
}

// A span from --since alone ends at each poll's present.
TEST_F(AuditFollowTest, SinceRunsUntilEachPoll) {
    const RunResult r =
        run({.args = {"audit", "log", "-f", "--interval", "1s", "--since", "2026-01-01T00:00:00Z"},
             .replies = {{"AuditListLogs", entries({"L1"})}, {"AuditListLogs", kGone}}});
    EXPECT_EQ(r.exitCode, 1);
    const auto calls = manager()->calls();
    ASSERT_EQ(calls.size(), 2u);
    const auto range = [](const fake::RecordedCall& call) {
        pb::Audit::Log::ListRequest request;
        EXPECT_TRUE(google::protobuf::util::JsonStringToMessage(call.json, &request).ok());
        return std::vector<int64_t>(request.time_range().range().begin(), request.time_range().range().end());
    };
    const auto first = range(calls[0]), second = range(calls[1]);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0], 1767225600000);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_GE(second[1] - first[1], 1000);  // at least one interval later
}

// A signal ends the follow quietly with success, between polls and during a
// call that never returns (for 30 s, three intervals). It comes after 5 s,
// long after the follow has started even on a loaded machine.
TEST_F(AuditFollowTest, SignalsEndItQuietly) {
    const auto after = [](const char* signal, fake::Reply reply, std::string out) {
        return Case{.args = {"audit", "log", "--follow", "--interval", "10s"},
                    .replies = {{"AuditListLogs", std::move(reply)}},
                    .runUnder = {"/usr/bin/timeout", "--preserve-status", "-s", signal, "5"},
                    .out = std::move(out)};
    };
    runCases({
        {"SIGINT", after("INT", entries({"L1"}), blocks({"L1"}))},
        {"SIGTERM", after("TERM", entries({"L1"}), blocks({"L1"}))},
        {"SIGHUP", after("HUP", entries({"L1"}), blocks({"L1"}))},
        {"during a stalled call", after("INT", fake::Reply::stall(), "")},
    });
}

// A follow with --cursor-file, ended by an expired session, then started
// again with entries logged in between: the second prints those alone,
// oldest first, reading down to the entries the first one printed.
TEST_F(AuditFollowTest, ACursorFileResumesWhereTheLastFollowStopped) {
    const fs::path cursor = home() / "state" / "audit.cursor";
    fs::create_directories(cursor.parent_path());
    const auto args = follow({"--page-size", "2", "--cursor-file", cursor.string()});
    const RunResult first =
        run({.args = args, .replies = {{"AuditListLogs", entries({"L2", "L1"})}, {"AuditListLogs", kGone}}});
    EXPECT_EQ(first.out, blocks({"L1", "L2"}));
    EXPECT_TRUE(isErrorLine(first.err, kGoneError));
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(cursor)));
    EXPECT_EQ(fs::status(cursor).permissions(), fs::perms(0600));
    EXPECT_TRUE(fileContent(cursor)->starts_with("kovacli audit log cursor 1\n")) << *fileContent(cursor);

    const RunResult second = run({.args = args,
                                  .replies = {{"AuditListLogs", entries({"L5", "L4"})},
                                              {"AuditListLogs", entries({"L3", "L2"})},
                                              {"AuditListLogs", entries({"L1"})},
                                              {"AuditListLogs", entries({"L6", "L5"})},
                                              {"AuditListLogs", entries({"L4", "L3"})},
                                              {"AuditListLogs", kGone}}});
    EXPECT_EQ(second.out, blocks({"L3", "L4", "L5", "L6"}));
    EXPECT_TRUE(isErrorLine(second.err, kGoneError));
    expectPagesAsked(manager()->calls(), {1, 2, 3, 1, 2, 1});

    // A third start, with nothing logged meanwhile, prints nothing again.
    const RunResult third =
        run({.args = args, .replies = {{"AuditListLogs", entries({"L6", "L5"})}, {"AuditListLogs", kGone}}});
    EXPECT_EQ(third.out, "");
    EXPECT_TRUE(isErrorLine(third.err, kGoneError));
}

// A cursor file the Manager knows none of the entries of (older than it
// keeps, or another Manager's) is said once, and every entry it lists is
// printed rather than silently skipped.
TEST_F(AuditFollowTest, ACursorTheManagerNoLongerKnowsIsReported) {
    const fs::path cursor = home() / "audit.cursor";
    const auto args = follow({"--page-size", "2", "--cursor-file", cursor.string()});
    run({.args = args, .replies = {{"AuditListLogs", entries({"L1"})}, {"AuditListLogs", kGone}}});
    const RunResult r = run({.args = args,
                             .replies = {{"AuditListLogs", entries({"N3", "N2"}, "3")},
                                         {"AuditListLogs", entries({"N1"}, "3")},
                                         {"AuditListLogs", entries({"N4", "N3"}, "4")},
                                         {"AuditListLogs", entries({"N2", "N1"}, "4")},
                                         {"AuditListLogs", kGone}}});
    EXPECT_EQ(r.out, blocks({"N1", "N2", "N3", "N4"}));
    expectErrorLines(r.err, {"the audit log no longer holds the entries of cursor file " + cursor.string() +
                                 " (older than the Manager keeps, or another Manager's): printing every "
                                 "entry it lists",
                             kGoneError});
}

// The cursor file is replaced, never written through a link, and read
// through one; a file missing starts the follow as without one.
TEST_F(AuditFollowTest, ACursorFileIsNeverWrittenThroughALink) {
    const fs::path cursor = home() / "audit.cursor", elsewhere = home() / "elsewhere";
    const auto args = follow({"--cursor-file", cursor.string()});
    run({.args = args, .replies = {{"AuditListLogs", entries({"L1"})}, {"AuditListLogs", kGone}}});
    fs::rename(cursor, elsewhere);
    const std::optional<std::string> saved = fileContent(elsewhere);
    fs::create_symlink(elsewhere, cursor);
    const RunResult r = run(
        {.args = args, .replies = {{"AuditListLogs", entries({"L2", "L1"}, "2")}, {"AuditListLogs", kGone}}});
    EXPECT_EQ(r.out, blocks({"L2"}));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cursor)));
    EXPECT_EQ(fileContent(elsewhere), saved);
}

TEST_F(AuditFollowTest, CursorFileRefusals) {
    const fs::path dir = home() / "cursors";
    fs::create_directories(dir / "a-directory");
    std::ofstream(dir / "foreign") << "{\"cursor\": 1}\n";
    std::ofstream(dir / "damaged") << "kovacli audit log cursor 1\n0123456789abcdeg\n";
    std::ofstream(dir / "empty");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto refused = [&](std::vector<std::string> args, const std::string& err,
                             std::vector<std::string> runUnder = {}) {
        return Case{.args = std::move(args), .runUnder = std::move(runUnder), .err = err, .calls = {{}}};
    };
    const auto at = [&](const std::string& name) { return (dir / name).string(); };
    const auto withCursor = [&](const std::string& name) { return follow({"--cursor-file", at(name)}); };
    const std::string notACursor = " is not an audit log cursor file";
    runCases({
        {"without --follow",
         refused({"audit", "log", "--cursor-file", at("c")}, "--cursor-file only applies with --follow")},
        {"empty path",
         refused(follow({"--cursor-file", ""}), R"(invalid --cursor-file "": want a file path)")},
        {"foreign",
         refused(withCursor("foreign"), "failed to read cursor file: " + at("foreign") + notACursor)},
        {"damaged",
         refused(withCursor("damaged"), "failed to read cursor file: " + at("damaged") + notACursor)},
        {"empty", refused(withCursor("empty"), "failed to read cursor file: " + at("empty") + notACursor)},
        {"a directory", refused(withCursor("a-directory"), "failed to read cursor file: read " +
                                                               at("a-directory") + ": is a directory")},
        {"a FIFO", refused(withCursor("fifo"),
                           "failed to read cursor file: read " + at("fifo") + ": not a regular file")},
        {"no directory to save it in",
         refused(follow({"--cursor-file", at("missing/c")}),
                 "failed to save cursor file: open " + at("missing/c") + ": no such file or directory")},
        {"no room to save it",
         refused(withCursor("c"), "failed to save cursor file: write " + at("c") + ": file too large",
                 {"/usr/bin/prlimit", "--fsize=100"})},
    });
    EXPECT_FALSE(fs::exists(dir / "c"));
}

TEST_F(AuditFollowTest, Refusals) {
    const auto refused = [](std::vector<std::string> flags, std::string err) {
        std::vector<std::string> args = {"audit", "log"};
        args.insert(args.end(), flags.begin(), flags.end());
        return Case{.args = args, .err = std::move(err), .calls = {{}}};
    };
    const std::string badInterval = R"(": want a duration of at least 1s, such as 2s or 1m)";
    runCases({
        {"with --page", refused({"--follow", "--page", "2"}, "--follow cannot be combined with --page")},
        {"with --all", refused({"--all", "-f"}, "--follow cannot be combined with --all")},
        {"interval under 1s", refused({"-f", "--interval", "0s"}, R"(invalid --interval "0s)" + badInterval)},
        {"interval not a duration",
         refused({"-f", "--interval", "soon"}, R"(invalid --interval "soon)" + badInterval)},
        {"interval without follow", refused({"--interval", "5s"}, "--interval only applies with --follow")},
    });
}

}  // namespace
}  // namespace e2e
