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
};

struct RunOptions {
    std::string stdinText;   // written to stdin, which is then closed
    std::string workDir;     // empty: inherit
    // Environment changes on top of a minimal base (PATH, HOME, TZ);
    // a nullopt value removes the variable.
    std::map<std::string, std::optional<std::string>> env;
};

RunResult runProgram(const std::string& path, const std::vector<std::string>& args, const RunOptions& options);

// The built kovacli.
const std::string& kovacliPath();

}  // namespace e2e
