// Runs the real kovacli binary as a child process and captures everything.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    std::string out;
    std::string err;
    int exitCode = -1;  // -1 when the process did not exit normally
    bool hung = false;  // killed after RunOptions::hangSeconds without finishing
};

struct RunOptions {
    std::string stdinText;  // written to stdin, which is then closed
    std::string workDir;    // empty: inherit
    // Standard output is captured through a pipe unless it is closed, or
    // this file is opened for writing in its place (e.g. "/dev/full").
    bool stdoutClosed = false;
    std::string stdoutFile;
    // Environment changes on top of a minimal base (PATH, HOME, TZ);
    // a nullopt value removes the variable.
    std::map<std::string, std::optional<std::string>> env;
    // A program still running after this long is stuck (waiting for input
    // that will never come, say) and is killed, so the test fails instead
    // of hanging.
    int hangSeconds = 60;
};

RunResult runProgram(const std::string& path, const std::vector<std::string>& args,
                     const RunOptions& options);

// The built kovacli.
const std::string& kovacliPath();

}  // namespace e2e
