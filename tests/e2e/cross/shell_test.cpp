// The command shell as an administrator meets it: help, unknown words,
// version, and start-up without a Manager.
#include "cli_case.h"

namespace e2e {
namespace {

// ShellTest adds nothing to CliTest; it only gives these tests their own name.
class ShellTest : public CliTest {};

// Positions of the command names in the "Available Commands:" block.
std::vector<std::string> listedCommands(const std::string& help) {
    std::vector<std::string> names;
    auto start = help.find("Available Commands:\n");
    if (start == std::string::npos) return names;
    // 20 is the length of "Available Commands:\n", so parsing starts at the first listed line.
    // Without that heading the result is empty. is_sorted accepts an empty list, but the group
    // checks then fail.
    std::istringstream lines(help.substr(start + 20));
    std::string line;
    // The block ends at the first empty line. The first word of each line is the command's name,
    // and >> skips the indentation before it.
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        names.push_back(name);
    }
    return names;
}

TEST_F(ShellTest, NoWordsPrintsRootHelpWithSubcommandsSorted) {
    // No words, no token file and no Manager: root help needs none of them. rfind with position 0
    // is a starts-with test.
    RunResult r = run({.tokens = std::nullopt, .managerDown = true});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out.rfind("A CLI application for managing users, authentication, and related operations.\n", 0),
        0u);
    auto names = listedCommands(r.out);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* group : {"audit", "auth", "device", "network", "network-group", "service-node", "user",
                              "user-group", "version", "help", "completion"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), group), names.end()) << group;
    }
    EXPECT_NE(r.out.find(" Manage users\n"), std::string::npos) << r.out;
}

TEST_F(ShellTest, HelpWorksWhileTheManagerIsDown) {
    // The help printed for no words is the reference; each help form must print exactly the same
    // text.
    RunResult plain = run({.tokens = std::nullopt, .managerDown = true});
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}}) {
        RunResult r = run({.args = args, .tokens = std::nullopt, .managerDown = true});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ShellTest, GroupAloneOrWithHelpFlagPrintsGroupHelp) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"network"}, {"network", "-h"}, {"network", "--help"}}) {
        RunResult r = run({.args = args, .tokens = std::nullopt, .managerDown = true});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        // A starts-with test on the group's description. Usage must name the group's own command
        // path.
        EXPECT_EQ(
            r.out.rfind(
                "Commands for managing networks, including creating, deleting, listing and add/remove server\n",
                0),
            0u);
        EXPECT_NE(r.out.find("Usage:\n  kovacli network [command]"), std::string::npos) << r.out;
    }
}

TEST_F(ShellTest, MistypedSubcommandFailsLikeAnUnknownCommand) {
    // An empty calls list means the Manager receives nothing. The last case shows that --help does
    // not turn a mistyped subcommand into help.
    runCases({
        {"auth logut",
         {.args = {"auth", "logut"},
          .err = "unknown command \"logut\" for \"kovacli auth\"\n\nDid you mean this?\n\tlogin\n\tlogout\n",
          .calls = std::vector<Call>{}}},
        {"user-group delte",
         {.args = {"user-group", "delte", "-n", "staff"},
          .err = "unknown command \"delte\" for \"kovacli user-group\"\n\nDid you mean this?\n\tdelete\n",
          .calls = std::vector<Call>{}}},
        {"completion foo",
         {.args = {"completion", "foo"},
          .err = "unknown command \"foo\" for \"kovacli completion\"",
          .calls = std::vector<Call>{}}},
        {"help asked for too",
         {.args = {"network", "lsit", "--help"},
          .err = "unknown command \"lsit\" for \"kovacli network\"\n\nDid you mean this?\n\tlist\n",
          .calls = std::vector<Call>{}}},
    });
}

TEST_F(ShellTest, UnknownCommandsFailWithOneLine) {
    // "nosuch" gets no suggestion, while "usr" is close enough to "user" for one.
    runCase({.args = {"nosuch"}, .err = "unknown command \"nosuch\" for \"kovacli\"", .calls = {{}}});
    runCase({.args = {"usr"},
             .err = "unknown command \"usr\" for \"kovacli\"\n\nDid you mean this?\n\tuser\n",
             .calls = {{}}});
}

TEST_F(ShellTest, VersionNeedsNeitherTokensNorManager) {
    // The version is printed from the program alone, with no token file and the Manager down.
    runCase({.args = {"version"},
             .tokens = std::nullopt,
             .managerDown = true,
             .out = "Current manager CLI version: 25.10.111\n"});
}

TEST_F(ShellTest, UnknownFlagIsAParserError) {
    // The flag parser rejects the unknown flag even on version, which needs nothing else.
    runCase({.args = {"version", "--bogus"}, .err = "unknown flag: --bogus"});
}

}  // namespace
}  // namespace e2e
