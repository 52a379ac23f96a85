// state validate: offline (no sign-in, no Manager, no call), silent on a
// valid file, and every problem of an invalid one on its own line.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cli_case.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The fixture adds only writeFile, for tests that validate a named file rather than standard
// input.
class StateValidateTest : public CliTest {
protected:
    void writeFile(const std::string& name, const std::string& text) {
        // The file lands in workDir, where the CLI resolves a relative -f path. The temporary
        // stream flushes and closes at the end of the statement.
        std::ofstream(workDir() / name) << text;
    }
};

// An expires time long past is accepted, so validate does not compare times against the clock.
const std::string kValid =
    "network-groups:\n"
    "  lab: {}\n"
    "networks:\n"
    "  lab-net:\n"
    "    network-group: lab\n"
    "    routed-networks: [10.1.0.0/16]\n"
    "users:\n"
    "  alice: {device-limit: 3, expires: 2001-01-01T00:00:00Z}\n";

// Four problems. The networks section refers to network groups that are defined further down, so a
// reference is checked against the whole file rather than the part above it.
const std::string kInvalid =
    "networks:\n"
    "  lab-net:\n"
    "    network-group: labs\n"
    "    obfuscation: yes\n"
    "network-groups:\n"
    "  lab: {}\n"
    "users:\n"
    "  alice:\n"
    "    device-limit: 100\n"
    "    password: secret\n";

// FILE stands for the file's name and is filled in by linesOf. Locations are line:column. For
// example, 3:20 is the value "labs" after four spaces and "network-group: ", while 10:5 points at
// the unknown key itself.
const std::string kInvalidLines =
    "FILE:3:20: networks.lab-net.network-group: network group \"labs\" is not in network-groups\n"
    "FILE:4:18: networks.lab-net.obfuscation: expected true or false, not \"yes\"\n"
    "FILE:9:19: users.alice.device-limit: device limit must be between 1 and 99\n"
    "FILE:10:5: users.alice: unknown key \"password\" (known: group, type, expires, device-limit, enforced-mfa)";

// Builds the expected lines for one file name by replacing each FILE marker in turn.
std::string linesOf(const std::string& file) {
    std::string lines = kInvalidLines;
    for (std::size_t at = lines.find("FILE"); at != std::string::npos; at = lines.find("FILE", at)) {
        lines.replace(at, 4, file);
    }
    return lines;
}

// A valid file prints nothing and makes no call. tokens = nullopt runs it with no saved sign-in,
// managerDown runs it with no Manager at all, and empty standard input counts as a valid file.
TEST_F(StateValidateTest, AValidFileIsSilent) {
    writeFile("state.yaml", kValid);
    runCases({
        {"a file",
         {.args = {"state", "validate", "-f", "state.yaml"}, .tokens = std::nullopt, .calls = {{}}}},
        {"standard input",
         {.args = {"state", "validate", "--file", "-"},
          .stdinText = kValid,
          .tokens = std::nullopt,
          .calls = {{}}}},
        {"without a Manager", {.args = {"state", "validate", "-f", "state.yaml"}, .managerDown = true}},
        {"an empty file manages nothing", {.args = {"state", "validate", "-f", "-"}, .calls = {{}}}},
    });
}

// Every problem is counted in the header, with "problem" in the singular for one. Unparsable YAML
// is reported as a single problem located where the parser gave up, at the end of the input.
TEST_F(StateValidateTest, EveryProblemOnALineOfItsOwn) {
    writeFile("state.yaml", kInvalid);
    runCases({
        {"a file",
         {.args = {"state", "validate", "-f", "state.yaml"},
          .tokens = std::nullopt,
          .err = "invalid state file state.yaml: 4 problems\n" + linesOf("state.yaml"),
          .calls = {{}}}},
        {"standard input",
         {.args = {"state", "validate", "-f", "-"},
          .stdinText = kInvalid,
          .tokens = std::nullopt,
          .err = "invalid state file <stdin>: 4 problems\n" + linesOf("<stdin>"),
          .calls = {{}}}},
        {"one problem",
         {.args = {"state", "validate", "-f", "-"},
          .stdinText = "users: [alice]\n",
          .err = "invalid state file <stdin>: 1 problem\n<stdin>:1:8: users: expected a mapping, not a list",
          .calls = {{}}}},
        {"not YAML",
         {.args = {"state", "validate", "-f", "-"},
          .stdinText = "users: {alice\n",
          .err =
              "invalid state file <stdin>: 1 problem\n<stdin>:2:1: not valid YAML: end of map flow not found",
          .calls = {{}}}},
    });
}

// The file is read as a file: what cannot be one is refused at once, a FIFO
// too, which might never end.
TEST_F(StateValidateTest, RefusesWhatIsNoFile) {
    // ASSERT, because the FIFO case below would be meaningless if the FIFO could not be made.
    ASSERT_EQ(::mkfifo((workDir() / "fifo").c_str(), 0644), 0);
    fs::create_directory(workDir() / "dir");
    // A missing path fails on open, a directory and a FIFO fail on read, and a missing -f is
    // caught by the flag parser before any of these.
    runCases({
        {"missing",
         {.args = {"state", "validate", "-f", "nosuch.yaml"},
          .err = "open nosuch.yaml: no such file or directory"}},
        {"a directory", {.args = {"state", "validate", "-f", "dir"}, .err = "read dir: is a directory"}},
        {"a FIFO", {.args = {"state", "validate", "-f", "fifo"}, .err = "read fifo: not a regular file"}},
        {"no file", {.args = {"state", "validate"}, .err = "required flag(s) \"file\" not set"}},
    });
}

TEST_F(StateValidateTest, RefusesAFileTooLargeToBeOne) {
    // The limit is 8 MiB, or 8388608 bytes, so 8388609 bytes are one over. Standard input is held
    // to the same limit with its own name in the message.
    writeFile("big.yaml", std::string(8 * 1024 * 1024 + 1, '#'));
    runCases({
        {"a file",
         {.args = {"state", "validate", "-f", "big.yaml"}, .err = "read big.yaml: larger than 8 MiB"}},
        {"standard input",
         {.args = {"state", "validate", "-f", "-"},
          .stdinText = std::string(8 * 1024 * 1024 + 1, '#'),
          .err = "read standard input: larger than 8 MiB"}},
    });
}

}  // namespace
}  // namespace e2e
