// From a command line to a command: the walk, the unknown-command message,
// help instead of a run step, pre-run check, required flags, run step.
#include <gtest/gtest.h>

#include "test_tree.h"

namespace {

using cli_test::TestTree;

// Each call builds a fresh TestTree, so recorded calls and flag values from earlier runs never
// carry over. Only the printed output is kept and the status is ignored. The tests compare against
// this rendered help instead of writing help text out by hand.
std::string helpOf(const cli::Args& words) { return TestTree().execute(words).out; }

TEST(DispatchTest, NoWordsPrintsRootHelp) {
    TestTree tree;
    const auto outcome = tree.execute({});
    ASSERT_TRUE(outcome.status.ok());
    // An empty line and "--help" must print the same text.
    EXPECT_EQ(outcome.out, helpOf({"--help"}));
    // Names are sorted and padded to the widest visible name plus two spaces. "completion" and
    // "user-group" are both 10 characters, so each description starts at column 2 + 10 + 2 = 14;
    // "help" gets 8 spaces after it. The hidden command is absent from the list.
    const std::string commands =
        "Available Commands:\n"
        "  completion  Generate the autocompletion script for the specified shell\n"
        "  help        Help about any command\n"
        "  network     Manage networks\n"
        "  user        Manage users\n"
        "  user-group  Manage user groups\n"
        "  version     Get version\n";
    // This is a substring search because the full help also holds usage and flag sections around
    // the list.
    EXPECT_NE(outcome.out.find(commands), std::string::npos) << outcome.out;
}

TEST(DispatchTest, UnknownRootWord) {
    const struct {
        cli::Args words;
        std::string error;
    } cases[] = {
        {{"nosuch"}, R"(unknown command "nosuch" for "kovacli")"},
        {{"usr"}, "unknown command \"usr\" for \"kovacli\"\n\nDid you mean this?\n\tuser\n"},
        // A prefix and a near miss; case is ignored for closeness only.
        {{"us"}, "unknown command \"us\" for \"kovacli\"\n\nDid you mean this?\n\tuser\n\tuser-group\n"},
        {{"USER"}, "unknown command \"USER\" for \"kovacli\"\n\nDid you mean this?\n\tuser\n\tuser-group\n"},
        {{"vresion"}, "unknown command \"vresion\" for \"kovacli\"\n\nDid you mean this?\n\tversion\n"},
        // Hidden commands are never suggested.
        {{"secrt"}, R"(unknown command "secrt" for "kovacli")"},
        // Flags before the word do not hide it; the word is quoted like %q.
        {{"--help", "a\"b", "user"}, R"(unknown command "a\"b" for "kovacli")"},
    };
    // Each case gets a new tree so the suggestion lookup sees an untouched command set.
    for (const auto& c : cases) {
        TestTree tree;
        const auto outcome = tree.execute(c.words);
        EXPECT_EQ(outcome.error(), c.error) << c.words[0];
        // The error travels only in the status; nothing goes to the output stream.
        EXPECT_EQ(outcome.out, "") << "nothing is printed with an error";
    }
}

TEST(DispatchTest, CommandsWithoutRunStepPrintHelp) {
    // The three spellings put the help flag after the group, before it, or leave it out. Each must
    // end in the group's help, because "user" has no run step.
    for (const cli::Args& words : std::vector<cli::Args>{{"user"}, {"user", "-h"}, {"--help", "user"}}) {
        TestTree tree;
        const auto outcome = tree.execute(words);
        ASSERT_TRUE(outcome.status.ok()) << outcome.error();
        EXPECT_EQ(outcome.out, helpOf({"user", "--help"}));
        // The long description leads the help, not the short "Manage users" shown in the parent's
        // command list.
        EXPECT_TRUE(outcome.out.starts_with("Commands for managing regular users\n")) << outcome.out;
    }
}

TEST(DispatchTest, UnknownWordUnderAGroup) {
    const struct {
        cli::Args words;
        std::string error;
    } cases[] = {
        {{"user", "nosuch"}, R"(unknown command "nosuch" for "kovacli user")"},
        // Flags after the word are the mistyped command's (a bad flag before
        // it is reported instead: FlagErrorsComeFromTheCommandReached).
        {{"user", "lst", "--page", "3"},
         "unknown command \"lst\" for \"kovacli user\"\n\nDid you mean this?\n\tlist\n"},
        {{"user", "CR"}, "unknown command \"CR\" for \"kovacli user\"\n\nDid you mean this?\n\tcreate\n"},
        // A group without subcommands, help asked for, flags before the word.
        {{"user-group", "list"}, R"(unknown command "list" for "kovacli user-group")"},
        {{"user", "lsit", "--help"},
         "unknown command \"lsit\" for \"kovacli user\"\n\nDid you mean this?\n\tlist\n"},
        {{"user", "-h", "nosuch"}, R"(unknown command "nosuch" for "kovacli user")"},
        // The framework's own group.
        {{"completion", "powershel"},
         "unknown command \"powershel\" for \"kovacli completion\"\n\nDid you mean this?\n\tpowershell\n"},
    };
    for (const auto& c : cases) {
        TestTree tree;
        const auto outcome = tree.execute(c.words);
        // Every case has at least two words, so the second one is a safe label.
        EXPECT_EQ(outcome.error(), c.error) << c.words[1];
        EXPECT_EQ(outcome.out, "") << "nothing is printed with an error";
        // Neither a pre-run step nor a run step is recorded when the walk stops at an unknown
        // word.
        EXPECT_TRUE(tree.calls.empty());
    }
}

TEST(DispatchTest, WalkSkipsFlagsAndTheirValues) {
    const struct {
        cli::Args words;
        std::string call;
    } cases[] = {
        {{"user", "list", "--page", "3", "extra"}, "run kovacli user list extra"},
        {{"user", "list", "--page", "3"}, "run kovacli user list"},
        // "version" is the value of --filter, not a command word.
        {{"user", "list", "--filter", "version"}, "run kovacli user list"},
        {{"version", "user", "list"}, "run kovacli version user list"},
        {{"network", "list", "--", "user"}, "run kovacli network list user"},
    };
    for (const auto& c : cases) {
        TestTree tree;
        // Without takesArgs these leaves would refuse the trailing words, as
        // LeftOverWordsAreRefused shows. Example: for "version user list", "version" is a leaf, so
        // "user" and "list" become its positional words and are recorded as "run kovacli version
        // user list".
        for (const char* path : {"user list", "version", "network list"}) tree.command(path).takesArgs = true;
        const auto outcome = tree.execute(c.words);
        ASSERT_TRUE(outcome.status.ok()) << outcome.error();
        // Exactly one recorded entry is expected: the run of the command the walk reached.
        EXPECT_EQ(tree.calls, std::vector<std::string>{c.call});
    }
}

// A command that takes no positional words refuses the first one, as an
// unknown command, before its checks and run step: a dropped word would run
// a different command than the one typed.
TEST(DispatchTest, LeftOverWordsAreRefused) {
    const struct {
        cli::Args words;
        std::string error;
    } cases[] = {
        {{"user", "list", "--page", "3", "extra"}, R"(unknown command "extra" for "kovacli user list")"},
        {{"user", "create", "-u", "dave", "carol", "-p", "x"},
         R"(unknown command "carol" for "kovacli user create")"},
        // A boolean takes its value only with "=": "false" is left over.
        {{"user", "create", "-u", "a", "-p", "b", "-a", "false"},
         R"(unknown command "false" for "kovacli user create")"},
        {{"network", "list", "--", "user"}, R"(unknown command "user" for "kovacli network list")"},
        {{"version", "a\"b", "c"}, R"(unknown command "a\"b" for "kovacli version")"},
        {{"completion", "bash", "extra"}, R"(unknown command "extra" for "kovacli completion bash")"},
    };
    for (const auto& c : cases) {
        TestTree tree;
        // This failing pre-run would replace the expected message if the left-over check came
        // after the checks. The empty calls vector then proves no step ran.
        tree.createPreRun = util::Error("pre-run reached");
        const auto outcome = tree.execute(c.words);
        EXPECT_EQ(outcome.error(), c.error) << c.words.back();
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(tree.calls, std::vector<std::string>{});
    }
    // Help still wins, and the framework's commands that take words keep them.
    TestTree tree;
    // The help flag wins even with a stray positional word before it.
    EXPECT_EQ(tree.execute({"user", "list", "extra", "--help"}).out, helpOf({"user", "list", "--help"}));
    EXPECT_EQ(tree.execute({"help", "user", "list"}).out, helpOf({"user", "list", "--help"}));
    // "help" and "__complete" consume the words that follow as their input instead of refusing
    // them.
    EXPECT_EQ(tree.execute({"__complete", "user", "li"}).out, "list\tList users\n:4\n");
}

TEST(DispatchTest, HelpFlagWinsOverEverythingElse) {
    TestTree tree;
    // Required flags are missing and the pre-run check would fail.
    tree.createPreRun = util::Error("pre-run failed");
    // The third line puts "-h" at the group level before "create". It still shows create's help,
    // so the walk goes on past a help flag.
    for (const cli::Args& words : std::vector<cli::Args>{
             {"user", "create", "--help"}, {"user", "create", "-h"}, {"user", "-h", "create"}}) {
        const auto outcome = tree.execute(words);
        ASSERT_TRUE(outcome.status.ok()) << outcome.error();
        // The output opens with the short description, a blank line, then the usage line.
        EXPECT_TRUE(outcome.out.starts_with("Create a user\n\nUsage:\n  kovacli user create [flags]\n"))
            << outcome.out;
    }
    EXPECT_TRUE(tree.calls.empty());
}

TEST(DispatchTest, HelpCommand) {
    EXPECT_EQ(helpOf({"help", "user", "list"}), helpOf({"user", "list", "--help"}));
    // "help" with no topic gives the same output as an empty line.
    EXPECT_EQ(helpOf({"help"}), helpOf({}));
    // Below the root a stray word leaves the help of the command reached.
    EXPECT_EQ(helpOf({"help", "user", "nosuch"}), helpOf({"user"}));

    TestTree tree;
    const auto outcome = tree.execute({"help", "nosuch"});
    ASSERT_TRUE(outcome.status.ok());
    // An unknown topic at the root is not an error: the notice is printed, followed by the root
    // help, and the status stays ok.
    EXPECT_EQ(outcome.out, "Unknown help topic \"nosuch\"\n" + helpOf({}));
}

// Missing names are listed sorted, quoted and joined by ", ". "-a" sets only admin, so both
// required names are still reported.
TEST(DispatchTest, RequiredFlags) {
    const struct {
        cli::Args words;
        std::string error;
    } cases[] = {
        {{"user", "create"}, R"(required flag(s) "password", "username" not set)"},
        {{"user", "create", "-a"}, R"(required flag(s) "password", "username" not set)"},
        {{"user", "create", "-u", "bob"}, R"(required flag(s) "password" not set)"},
        {{"user", "create", "--password=x"}, R"(required flag(s) "username" not set)"},
        // An empty value counts as given.
        {{"user", "create", "--username=", "-p", ""}, ""},
    };
    for (const auto& c : cases) {
        TestTree tree;
        EXPECT_EQ(tree.execute(c.words).error(), c.error) << c.words.size();
        // On success exactly one call is recorded; on a required-flag failure none is.
        EXPECT_EQ(tree.calls.size(), c.error.empty() ? 1u : 0u) << "run step only when all are given";
    }
}

// changed reports whether a flag was given, not whether its value differs from the default.
TEST(DispatchTest, ChangedSeesFlagsGivenWithEmptyValues) {
    TestTree tree;
    ASSERT_TRUE(tree.execute({"user", "create", "--username=", "-p", ""}).status.ok());
    const cli::FlagSet& flags = tree.command("user create").flags();
    EXPECT_TRUE(flags.changed("username"));
    EXPECT_TRUE(flags.changed("password"));
    EXPECT_FALSE(flags.changed("admin"));
    // An undeclared name answers false; it does not fail.
    EXPECT_FALSE(flags.changed("nosuch"));
}

TEST(DispatchTest, PreRunComesBeforeRequiredFlags) {
    TestTree tree;
    // takesArgs keeps "extra" from being refused before the pre-run gets to see it.
    tree.command("user create").takesArgs = true;
    tree.createPreRun = util::Error("username must not be empty");
    // Both required flags are missing, yet the pre-run error is the one returned, so the pre-run
    // check happens first.
    EXPECT_EQ(tree.execute({"user", "create", "extra"}).error(), "username must not be empty");
    // The recorded pre-run entry carries the positional words it received.
    EXPECT_EQ(tree.calls, std::vector<std::string>{"preRun kovacli user create extra"});

    // A passing check hands over to the required-flag check, then the run step.
    tree.createPreRun = util::Status();
    // The tree is reused, so earlier entries are cleared before each check.
    tree.calls.clear();
    EXPECT_EQ(tree.execute({"user", "create", "-u", "a"}).error(), R"(required flag(s) "password" not set)");
    EXPECT_EQ(tree.calls, std::vector<std::string>{"preRun kovacli user create"});
    tree.calls.clear();
    ASSERT_TRUE(tree.execute({"user", "create", "-u", "a", "-p", "b"}).status.ok());
    EXPECT_EQ(tree.calls,
              (std::vector<std::string>{"preRun kovacli user create", "run kovacli user create"}));
    EXPECT_EQ(tree.createFlags.username, "a");
}

TEST(DispatchTest, PreRunStepsRunInTheOrderAddedUntilOneFails) {
    TestTree tree;
    std::vector<std::string> steps;
    // The factory returns a closure that records its name in steps and returns a fixed status.
    // steps is captured by reference; name and result are captured by value.
    const auto step = [&steps](std::string name, util::Status result) {
        return [&steps, name, result](cli::Command&, const cli::Args&) {
            steps.push_back(name);
            return result;
        };
    };
    cli::Command& create = tree.command("user create");
    create.addPreRun(step("first", util::Status()));
    create.addPreRun(step("second", util::Error("second refuses")));
    create.addPreRun(step("third", util::Status()));
    // Both required flags are given, so the only possible failure is the second step.
    EXPECT_EQ(tree.execute({"user", "create", "-u", "a", "-p", "b"}).error(), "second refuses");
    EXPECT_EQ(steps, (std::vector<std::string>{"first", "second"}));
    // Later steps and the run step are skipped once a step fails.
    EXPECT_TRUE(tree.calls.empty());  // no run step
}

// A pre-run step may set a flag, as reading a secret from standard input
// does: the value counts as given and goes through the flag's own
// conversion; unknown names are refused.
TEST(DispatchTest, FlagSetByPreRunCountsAsGiven) {
    // The returned closure sets the flag through the command's FlagSet at pre-run time and returns
    // that call's status as its own.
    const auto setting = [](std::string flag, std::string value) {
        return [flag, value](cli::Command& cmd, const cli::Args&) { return cmd.flags().set(flag, value); };
    };
    TestTree tree;
    cli::Command& create = tree.command("user create");
    create.addPreRun(setting("password", "from-elsewhere"));
    // "-p" is absent from the line, yet the run succeeds: the value set by the pre-run satisfies
    // the required-flag check that follows.
    ASSERT_TRUE(tree.execute({"user", "create", "-u", "a"}).status.ok());
    EXPECT_EQ(tree.createFlags.password, "from-elsewhere");
    EXPECT_TRUE(create.flags().changed("password"));

    // The boolean conversion echoes the rejected value. The UTF-8 failure does not echo it. An
    // undeclared name gets the same message the parser gives.
    const struct {
        std::string flag, value, error;
    } refusals[] = {
        {"admin", "maybe",
         R"(invalid argument "maybe" for "-a, --admin" flag: "maybe" is not a boolean (use true or false))"},
        {"password", "pw\xff", R"(invalid argument for "-p, --password" flag: not valid UTF-8)"},
        {"nosuch", "x", "unknown flag: --nosuch"},
    };
    for (const auto& refusal : refusals) {
        TestTree refusing;
        refusing.command("user create").addPreRun(setting(refusal.flag, refusal.value));
        // Both required flags are given on the line, so only the set call can produce the error.
        EXPECT_EQ(refusing.execute({"user", "create", "-u", "a", "-p", "b"}).error(), refusal.error)
            << refusal.flag;
    }
}

TEST(DispatchTest, RunStepErrorIsReturnedUnprinted) {
    TestTree tree;
    // This replaces the run step of "version" with one that always fails.
    tree.command("version").run = [](cli::Command&, const cli::Args&) {
        return util::Status(util::Error("boom"));
    };
    const auto outcome = tree.execute({"version"});
    EXPECT_EQ(outcome.error(), "boom");
    // The run step's error is only returned; the dispatcher prints nothing for it.
    EXPECT_EQ(outcome.out, "");
}

TEST(DispatchTest, FlagErrorsComeFromTheCommandReached) {
    TestTree tree;
    // "--page" is declared on list, not on user. Given before "list", it is refused as an unknown
    // flag.
    EXPECT_EQ(tree.execute({"user", "--page", "3", "list"}).error(), "unknown flag: --page");
    // This page flag has no shorthand, so the message names only "--page".
    EXPECT_EQ(tree.execute({"user", "list", "--page", "x"}).error(),
              R"(invalid argument "x" for "--page" flag: "x" is not a number)");
    // Neither failure records a call.
    EXPECT_TRUE(tree.calls.empty());
}

TEST(DispatchTest, RepeatedExecutionAddsBuiltinsOnce) {
    TestTree tree;
    ASSERT_TRUE(tree.execute({"version"}).status.ok());
    ASSERT_TRUE(tree.execute({"version"}).status.ok());
    int helps = 0;
    // This counts the root's children named "help" after two runs, to catch a second copy added by
    // the repeated execute.
    for (const auto& cmd : tree.root->commands()) helps += cmd->name() == "help";
    EXPECT_EQ(helps, 1);
    EXPECT_EQ(tree.execute({"help"}).out, helpOf({}));
}

// A root with both a run step and a subcommand. Without takesArgs, an unknown first word is
// refused as a command; with it, every word goes to the run step.
TEST(DispatchTest, RootWithRunStepTakesUnknownWordsAsPositional) {
    cli::Command root("tool", "A tool");
    cli::Args received;
    root.run = [&](cli::Command&, const cli::Args& args) {
        received = args;
        return util::Status();
    };
    root.addCommand(std::make_unique<cli::Command>("sub", "A group"));
    std::ostringstream out;
    EXPECT_EQ(cli::execute(root, {"nosuch", "word"}, out).error().message(),
              R"(unknown command "nosuch" for "tool")");
    // The refused line never reaches the run step.
    EXPECT_TRUE(received.empty());
    root.takesArgs = true;
    ASSERT_TRUE(cli::execute(root, {"nosuch", "word"}, out).ok());
    EXPECT_EQ(received, (cli::Args{"nosuch", "word"}));
}

TEST(DispatchTest, CommandThatClaimsDashHKeepsIt) {
    cli::Command root("tool", "A tool");
    auto& leaf = root.addCommand(std::make_unique<cli::Command>("connect", "Connect"));
    std::string host;
    // The command declares its own "h" shorthand for host.
    leaf.flags().stringVar(&host, "host", "h", "", "Host");
    leaf.run = [](cli::Command&, const cli::Args&) { return util::Status(); };
    std::ostringstream out;
    // Here "-h" sets host to "example" instead of asking for help.
    ASSERT_TRUE(cli::execute(root, {"connect", "-h", "example"}, out).ok());
    EXPECT_EQ(host, "example");
    ASSERT_TRUE(cli::execute(root, {"connect", "--help"}, out).ok());
    // Only the long form remains for help. The six leading spaces fill the column where "  -h, "
    // would otherwise stand.
    EXPECT_NE(out.str().find("      --help          help for connect\n"), std::string::npos) << out.str();
}

// A group's commands added later are built only when a line reaches the
// group, and behave exactly as if they had been added at once.
TEST(DispatchTest, CommandsAddedLaterAreBuiltOnFirstNeed) {
    cli::Command root("tool", "A tool");
    auto& version = root.addCommand(std::make_unique<cli::Command>("version", "Version"));
    version.run = [](cli::Command&, const cli::Args&) { return util::Status(); };
    auto& group = root.addCommand(std::make_unique<cli::Command>("net", "Networks"));
    int builds = 0;
    std::string name;
    // The callback receives the group as parent. builds counts how often it runs.
    group.addCommandsLater([&](cli::Command& parent) {
        ++builds;
        auto& create = parent.addCommand(std::make_unique<cli::Command>("create", "Create a network"));
        create.flags().stringVar(&name, "name", "n", "", "Name");
        create.run = [](cli::Command&, const cli::Args&) { return util::Status(); };
    });

    std::ostringstream out;
    ASSERT_TRUE(cli::execute(root, {"version"}, out).ok());
    ASSERT_TRUE(cli::execute(root, {"--help"}, out).ok());
    // Root help still lists "net" from its own description without building its children.
    EXPECT_NE(out.str().find("  net         Networks\n"), std::string::npos) << out.str();
    EXPECT_EQ(builds, 0);

    // The first line that reaches the group builds the children, so the flag declared inside the
    // callback parses normally.
    ASSERT_TRUE(cli::execute(root, {"net", "create", "-n", "office"}, out).ok());
    EXPECT_EQ(name, "office");
    // Earlier output is cleared so the search below sees only create's help.
    out.str("");
    ASSERT_TRUE(cli::execute(root, {"net", "create", "--help"}, out).ok());
    // The later-built command gets a help flag like any other, here with the "-h" shorthand.
    EXPECT_NE(out.str().find("  -h, --help          help for create\n"), std::string::npos) << out.str();
    EXPECT_EQ(builds, 1);
    // A second line through the group neither rebuilds nor duplicates its children.
    EXPECT_EQ(group.commands().size(), 1u);
}

}  // namespace
