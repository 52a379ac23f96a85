// Cases of bulk work (--from-file): one run of kovacli over a file of rows,
// whose standard error holds several lines, one per failed row and then the
// summary. Each case writes its rows to rows.txt in the working directory:
//
//   runBulk({.args = {"user", "delete", "--from-file", "rows.txt"},
//            .fileText = "alice\nbob\n",
//            .replies = {{"UserDelete", fake::Reply::ok()}},
//            .out = "Successfully deleted user named alice\nSuccessfully deleted user named bob\n",
//            .calls = {authCall("UserDelete", R"({"username":"alice"})"),
//                      authCall("UserDelete", R"({"username":"bob"})")}});
#pragma once

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli_case.h"

namespace e2e {

struct BulkCase {
    std::vector<std::string> args;
    std::string fileText;  // written to rows.txt in the working directory
    std::string stdinText;
    std::vector<std::pair<std::string, fake::Reply>> replies;
    std::optional<std::string> tokens = kSignedIn;
    std::map<std::string, std::optional<std::string>> env;  // on top of HOME; nullopt removes
    std::vector<std::string> runUnder;

    std::string out;
    std::vector<std::string> errLines;  // each line's message, in order
    int exit = -2;                      // default: 1 when errLines is set, else 0
    std::vector<Call> calls;            // exactly these, in order
    bool callsInAnyOrder = false;       // exactly these, in any order: rows at work at once
};

class BulkTest : public CliTest {
protected:
    void runBulk(const BulkCase& c) {
        std::ofstream(workDir() / "rows.txt", std::ios::binary) << c.fileText;
        const RunResult r = run({.args = c.args,
                                 .stdinText = c.stdinText,
                                 .replies = c.replies,
                                 .tokens = c.tokens,
                                 .env = c.env,
                                 .runUnder = c.runUnder});
        EXPECT_FALSE(r.hung) << "kovacli was still running; it was killed";
        EXPECT_EQ(r.out, c.out);
        expectErrLines(r.err, c.errLines);
        EXPECT_EQ(r.exitCode, c.exit != -2 ? c.exit : (c.errLines.empty() ? 0 : 1));
        expectCalls(c.calls, c.callsInAnyOrder);
    }

    void runBulkCases(const std::vector<std::pair<std::string, BulkCase>>& cases) {
        for (const auto& [name, c] : cases) {
            SCOPED_TRACE(name);
            runBulk(c);
        }
    }

    // Standard error holds exactly these error lines, in order.
    static void expectErrLines(const std::string& err, const std::vector<std::string>& want) {
        std::vector<std::string> lines;
        for (size_t start = 0; start < err.size();) {
            const size_t end = err.find('\n', start);
            lines.push_back(err.substr(start, end == std::string::npos ? end : end + 1 - start));
            start = end == std::string::npos ? err.size() : end + 1;
        }
        ASSERT_EQ(lines.size(), want.size()) << "stderr was:\n" << err;
        for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(isErrorLine(lines[i], want[i]));
    }

private:
    void expectCalls(const std::vector<Call>& want, bool anyOrder) {
        const auto got = manager()->calls();
        if (anyOrder) return expectCallsInAnyOrder(got, want);
        ASSERT_EQ(got.size(), want.size()) << "number of calls to the Manager";
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("call " + std::to_string(i + 1) + " " + want[i].method);
            EXPECT_EQ(got[i].method, want[i].method);
            std::string diff;
            EXPECT_TRUE(fake::FakeManager::sameRequest(want[i].method, want[i].request, got[i].json, &diff))
                << diff << "\nactual request: " << got[i].json;
            EXPECT_EQ(got[i].authorization(), want[i].auth);
        }
    }

    static bool sameCall(const fake::RecordedCall& got, const Call& want) {
        std::string diff;
        return got.method == want.method && got.authorization() == want.auth &&
               fake::FakeManager::sameRequest(want.method, want.request, got.json, &diff);
    }

    // Each call wanted was made once, whatever the order.
    static void expectCallsInAnyOrder(const std::vector<fake::RecordedCall>& got,
                                      const std::vector<Call>& want) {
        ASSERT_EQ(got.size(), want.size()) << "number of calls to the Manager";
        std::vector<bool> matched(got.size(), false);
        for (const Call& call : want) {
            bool found = false;
            for (size_t i = 0; i < got.size() && !found; ++i) {
                found = !matched[i] && sameCall(got[i], call);
                if (found) matched[i] = true;
            }
            EXPECT_TRUE(found) << "no call " << call.method << " " << call.request;
        }
    }
};

}  // namespace e2e
