// Standard output that cannot be written, a full disk or a closed
// descriptor: the command fails with the write error instead of leaving a
// short or empty file behind a success. A reader that went away is not our
// failure.
#include "cli_case.h"

namespace e2e {
namespace {

class FaultOutputTest : public CliTest {};

const std::string kNoSpace = "failed to write output: No space left on device";
const std::string kClosed = "failed to write output: Bad file descriptor";

// network list's reply with count networks.
fake::Reply networks(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += std::string(i ? "," : "") + R"({"id":"n)" + std::to_string(i) + R"(","name":"office-)" +
                std::to_string(i) + R"(","routed_networks":["10.0.0.0/8"]})";
    }
    return fake::Reply::ok(R"({"total":)" + std::to_string(count) +
                           R"(,"page":1,"page_size":50,"networks":[)" + list + "]}");
}

// One command whose output is lost, and the Manager calls it still makes.
struct Output {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, fake::Reply>> replies;
    std::vector<Call> calls;
};

const std::vector<Output> kOutputs = {
    {"table",
     {"network", "list"},
     {{"NetworkList", networks(2)}},
     {authCall("NetworkList", R"({"page":1,"page_size":50})")}},
    {"table larger than the buffer",
     {"network", "list", "--page-size", "400"},
     {{"NetworkList", networks(400)}},
     {authCall("NetworkList", R"({"page":1,"page_size":400})")}},
    {"--json",
     {"network", "list", "--json"},
     {{"NetworkList", networks(2)}},
     {authCall("NetworkList", R"({"page":1,"page_size":50})")}},
    {"help", {"--help"}, {}, {}},
    {"group help", {"network"}, {}, {}},
    {"completion script", {"completion", "bash"}, {}, {}},
    {"version", {"version"}, {}, {}},
};

TEST_F(FaultOutputTest, FailedWriteIsTheError) {
    for (const Output& output : kOutputs) {
        SCOPED_TRACE(output.name);
        runCase({.args = output.args,
                 .replies = output.replies,
                 .stdoutFile = "/dev/full",
                 .err = kNoSpace,
                 .calls = output.calls});
        runCase({.args = output.args,
                 .replies = output.replies,
                 .stdoutClosed = true,
                 .err = kClosed,
                 .calls = output.calls});
    }
}

TEST_F(FaultOutputTest, TheCommandsOwnErrorWins) {
    // The prompt is lost, then the answer is missing: one line, the command's.
    runCase({.args = {"auth", "login", "-u", "kovaadmin", "-p", "S3cret#pw"},
             .replies = {{"AuthLoginWithPassword",
                          fake::Reply::ok(R"({"mfa_enabled":true,"token":{"access_token":"tmp-1"}})")}},
             .stdoutFile = "/dev/full",
             .err = "error reading input: EOF"});
}

TEST_F(FaultOutputTest, ReaderThatWentAwayEndsTheRunQuietly) {
    // kovacli starts once the reader has exited; its exit status comes out
    // on descriptor 3. SIGPIPE ends it at once; with SIGPIPE ignored the
    // write fails with EPIPE, and the run still ends without a word.
    const std::string pipeline = R"(exec 3>&1; { sleep 0.3; "$0" "$@"; echo "exit $?" >&3; } | :)";
    runCases({
        {"SIGPIPE",
         {.args = {"completion", "bash"}, .runUnder = {"/bin/sh", "-c", pipeline}, .out = "exit 141\n"}},
        {"EPIPE",
         {.args = {"completion", "bash"},
          .runUnder = {"/bin/sh", "-c", "trap '' PIPE; " + pipeline},
          .out = "exit 0\n"}},
    });
}

}  // namespace
}  // namespace e2e
