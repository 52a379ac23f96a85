// End-to-end cases: the real kovacli binary against the fake Manager. A case
// reads like one table row:
//
//   runCase({.args = {"network", "delete", "--id", "n1"},
//            .replies = {{"NetworkDelete", fake::Reply::ok()}},
//            .out = "Successfully deleted network 'n1'\n",
//            .calls = {{authCall("NetworkDelete", R"({"id":"n1"})")}}});
//
// Each case gets a fresh HOME (so a fresh token file), a fresh fake Manager
// on a port of its own (KOVACLI_MANAGER_ADDRESS tells kovacli where) and a
// fresh working directory. See tests/e2e/README.md.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_manager.h"
#include "run_cli.h"

namespace e2e {

// The token file every signed-in case starts with, and its access token.
inline constexpr const char* kAccessToken = "acc-1";
inline constexpr const char* kRefreshToken = "ref-1";
inline constexpr const char* kSignedIn = R"({"access_token":"acc-1","refresh_token":"ref-1"})";

// A request the fake Manager must have received, in order.
struct Call {
    std::string method;
    std::string request = "{}";                      // JSON, schema field names
    std::optional<std::string> auth = std::nullopt;  // "authorization" value; nullopt: no pair
};
// A call authorised with the stored access token.
inline Call authCall(std::string method, std::string request = "{}") {
    return Call{std::move(method), std::move(request), kAccessToken};
}
// A call on a bare context.
inline Call bareCall(std::string method, std::string request = "{}") {
    return Call{std::move(method), std::move(request), std::nullopt};
}

struct Case {
    std::vector<std::string> args;
    std::string stdinText;
    std::vector<std::pair<std::string, fake::Reply>> replies;  // queued per method, in order
    std::optional<std::string> tokens = kSignedIn;             // token file before the run; nullopt: none
    bool managerDown = false;                                  // no fake Manager: connections are refused
    std::map<std::string, std::optional<std::string>> env;     // on top of HOME; nullopt removes
    std::vector<std::string> runUnder;  // a command that runs kovacli, e.g. {"prlimit", "--fsize=8"}
    bool stdoutClosed = false;          // kovacli starts with standard output closed
    std::string stdoutFile;             // written as standard output instead of the pipe: "/dev/full"

    std::string out;                         // exact stdout
    std::string err;                         // message of the stderr line ("" when stderr must be empty)
    int exit = -2;                           // default: 1 when err is set, else 0
    std::optional<std::vector<Call>> calls;  // nullopt: not checked
};

// A prompt-driven case as one compact table row, for tables of dialogues
// that differ only in arguments, typed input, replies and outcome.
struct DialogueRow {
    std::vector<std::string> args;
    std::string stdinText;
    std::vector<std::pair<std::string, fake::Reply>> replies;
    std::string out, err;

    Case toCase() const {
        return {.args = args, .stdinText = stdinText, .replies = replies, .out = out, .err = err};
    }
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one case and checks every expectation it states.
    void runCase(const Case& c);
    // Runs several cases in turn, each traced by its name.
    struct NamedCase {
        std::string name;
        Case c;
    };
    void runCases(const std::vector<NamedCase>& cases);
    // Lower level: start the fake (unless down), write the token file, run.
    RunResult run(const Case& c);

    std::filesystem::path tokenFile() const;
    std::optional<std::string> tokenFileContent() const;
    std::filesystem::path home() const { return home_; }
    std::filesystem::path workDir() const { return work_; }
    fake::FakeManager* manager() { return manager_.get(); }

private:
    std::filesystem::path root_, home_, work_;
    std::unique_ptr<fake::FakeManager> manager_;
};

// The bytes of the file at path, or nothing when it cannot be read.
std::optional<std::string> fileContent(const std::filesystem::path& path);

// What fd (a pipe, a terminal's other side) gives, until as many bytes as
// want holds came or none came for 5 s.
std::string readUpTo(int fd, const std::string& want);

// A runUnder that runs kovacli in a mount namespace of its own, after the
// shell commands setup (mounts, "exec 2>file"), which must succeed.
std::vector<std::string> inMountNamespace(const std::string& setup);

// Why no mount namespace can be made here (a chroot, a container without
// the right), or nothing where one can. Probed once, by making one and a
// bind mount in it.
const std::optional<std::string>& mountNamespaceUnavailable();

// Skips the test, saying why, where inMountNamespace cannot run.
#define SKIP_WITHOUT_MOUNT_NAMESPACE() \
    if (const std::optional<std::string>& why = e2e::mountNamespaceUnavailable()) GTEST_SKIP() << *why

// Checks that err is exactly one "YYYY/MM/DD HH:MM:SS message" line.
::testing::AssertionResult isErrorLine(const std::string& err, const std::string& message);

}  // namespace e2e
