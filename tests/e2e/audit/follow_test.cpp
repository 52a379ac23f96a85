// audit log --follow: the newest page, then each new entry once, through an
// unavailable Manager, until a failure or a signal ends it.
#include <google/protobuf/util/json_util.h>

#include <sstream>

#include "cli_case.h"
#include "manager/web-manager/api.grpc.pb.h"

namespace e2e {
namespace {

namespace pb = manager::v25::web_manager;

class AuditFollowTest : public CliTest {};

const std::string kRule = std::string(50, '-') + "\n";

// Entries newest first, as the Manager lists them; the log time is always "-".
fake::Reply entries(std::vector<std::string> ids, int total = 99) {
    std::string logs;
    for (const auto& id : ids)
        logs += (logs.empty() ? "" : ",") + std::string(R"({"id":")") + id + R"(","log_time":"-"})";
    return fake::Reply::ok(R"({"total":")" + std::to_string(total) + R"(","logs":[)" + logs + "]}");
}
std::string blocks(std::vector<std::string> ids) {
    std::string text;
    for (const auto& id : ids) {
        text += kRule + "ID: " + id +
                "\nDEVICE:  | VIRTUAL IP: \nUSERNAME:  | USER TYPE: \nOPERATION:  | OBJECT: \n"
                "EVENT TYPE:  | RISK LEVEL: \nOPERATION RESULT: \nOVERVIEW: \nDETAIL: \nLOG TIME: -\n";
    }
    return text;
}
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

// Two polls with news, one of them more than a page, a gap while the
// Manager is unavailable, then an expired session that ends the follow.
TEST_F(AuditFollowTest, PrintsEachNewEntryOnceUntilAFailure) {
    const Case c = {
        .args = {"audit", "log", "--follow", "--interval", "1s", "--page-size", "2"},
        .replies = {{"AuditListLogs", entries({"L3", "L2"})},
                    {"AuditListLogs", entries({"L4", "L3"})},
                    {"AuditListLogs", entries({"L7", "L6"})},  // a full page of news: the next one too
                    {"AuditListLogs", entries({"L5", "L4"})},
                    {"AuditListLogs", fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "restarting")},
                    {"AuditListLogs", fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "restarting")},
                    {"AuditListLogs", entries({"L8", "L7"})},
                    {"AuditListLogs", fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED,
                                                         R"(desc = {"errorMsg":"token expired"})")}},
    };
    const RunResult r = run(c);
    EXPECT_EQ(r.out, blocks({"L2", "L3", "L4", "L5", "L6", "L7", "L8"}));
    const auto errLines = lines(r.err);
    ASSERT_EQ(errLines.size(), 3u) << r.err;
    EXPECT_TRUE(isErrorLine(errLines[0] + "\n", "the Manager is unavailable; trying again every 1 s"));
    EXPECT_TRUE(isErrorLine(errLines[1] + "\n", "the Manager is back; following the audit log again"));
    EXPECT_TRUE(isErrorLine(errLines[2] + "\n", "failed to get audit log details: token expired"));
    EXPECT_EQ(r.exitCode, 1);

    expectPagesAsked(manager()->calls(), {1, 1, 1, 2, 1, 1, 1, 1});
}

// A poll walks no further than the page count of the total its first page
// gave, however many full pages of news the Manager keeps sending.
TEST_F(AuditFollowTest, APollStopsAtThePageCountOfItsTotal) {
    const Case c = {
        .args = {"audit", "log", "--follow", "--interval", "1s", "--page-size", "2"},
        .replies = {{"AuditListLogs", entries({"L2", "L1"}, 4)},
                    {"AuditListLogs", entries({"N2", "N1"}, 4)},
                    {"AuditListLogs", entries({"N4", "N3"}, 4)},
                    {"AuditListLogs", fake::Reply::error(grpc::StatusCode::NOT_FOUND, "gone")}},
    };
    const RunResult r = run(c);
    EXPECT_EQ(r.out, blocks({"L1", "L2", "N3", "N4", "N1", "N2"}));
    EXPECT_TRUE(isErrorLine(r.err, "failed to get audit log details: gone"));
    EXPECT_EQ(r.exitCode, 1);
    expectPagesAsked(manager()->calls(), {1, 1, 2, 1});
}

// One JSON object per entry and line, oldest first.
TEST_F(AuditFollowTest, JsonLines) {
    const RunResult r =
        run({.args = {"audit", "log", "--follow", "--json", "--interval", "1s"},
             .replies = {{"AuditListLogs", entries({"L2", "L1"})},
                         {"AuditListLogs", fake::Reply::error(grpc::StatusCode::NOT_FOUND, "gone")}}});
    const auto outLines = lines(r.out);
    ASSERT_EQ(outLines.size(), 2u) << r.out;
    EXPECT_EQ(outLines[0].rfind(R"({"id":"L1",)", 0), 0u) << outLines[0];
    EXPECT_EQ(outLines[1].rfind(R"({"id":"L2",)", 0), 0u) << outLines[1];
    EXPECT_TRUE(isErrorLine(r.err, "failed to get audit log details: gone"));
    EXPECT_EQ(r.exitCode, 1);
}

// A span from --since alone ends at each poll's present.
TEST_F(AuditFollowTest, SinceRunsUntilEachPoll) {
    const RunResult r =
        run({.args = {"audit", "log", "-f", "--interval", "1s", "--since", "2026-01-01T00:00:00Z"},
             .replies = {{"AuditListLogs", entries({"L1"})},
                         {"AuditListLogs", fake::Reply::error(grpc::StatusCode::NOT_FOUND, "gone")}}});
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
// call that never returns. It comes after 5 s, long after the follow has
// started even on a loaded machine.
TEST_F(AuditFollowTest, SignalsEndItQuietly) {
    const auto after = [](const char* signal, fake::Reply reply, std::string out) {
        return Case{.args = {"audit", "log", "--follow", "--interval", "1s"},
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
