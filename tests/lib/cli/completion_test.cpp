// The hidden completion command that the shell scripts call, and the
// scripts' generation. The scripts themselves run in real shells in
// shell_completion_test.sh.
#include <gtest/gtest.h>

#include "test_tree.h"

namespace {

using cli_test::TestTree;

// "__complete <words...>": the last word is the one under completion.
std::string complete(TestTree& tree, cli::Args words) {
    words.insert(words.begin(), "__complete");
    const auto outcome = tree.execute(words);
    EXPECT_TRUE(outcome.status.ok()) << outcome.error();
    return outcome.out;
}

std::string complete(cli::Args words) {
    TestTree tree;
    return complete(tree, std::move(words));
}

TEST(CompletionTest, Subcommands) {
    const struct {
        cli::Args words;
        std::string out;
    } cases[] = {
        {{""},
         "completion\tGenerate the autocompletion script for the specified shell\n"
         "help\tHelp about any command\n"
         "network\tManage networks\n"
         "user\tManage users\nuser-group\tManage user groups\n"
         "version\tGet version\n:4\n"},
        {{"us"}, "user\tManage users\nuser-group\tManage user groups\n:4\n"},
        {{"user", ""}, "create\tCreate a user\nlist\tList users\n:4\n"},
        {{"user", "l"}, "list\tList users\n:4\n"},
        {{"-h", "user", "c"}, "create\tCreate a user\n:4\n"},
        {{"completion", "f"}, "fish\tGenerate the autocompletion script for fish\n:4\n"},
        // help completes the path of the command it is asked about.
        {{"help", "user", ""}, "create\tCreate a user\nlist\tList users\n:4\n"},
        {{"help", "v"}, "version\tGet version\n:4\n"},
        // Hidden commands are not offered, nothing follows a leaf's words.
        {{"secr"}, ":4\n"},
        {{"Us"}, ":4\n"},
        {{"version", ""}, ":4\n"},
        {{"user", "nosuch", ""}, ":4\n"},
        {{"nosuch", ""}, ":4\n"},
        // After a mistyped subcommand the line cannot run: no flags either.
        {{"user", "nosuch", "-"}, ":4\n"},
        {{}, ":4\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(complete(c.words), c.out) << c.words.size();
}

TEST(CompletionTest, FlagNames) {
    const struct {
        cli::Args words;
        std::string out;
    } cases[] = {
        {{"user", "list", "--pa"}, "--page\tPage number\n--page-size\tPage size\n:4\n"},
        {{"user", "list", "--page=2", "--pa"}, "--page-size\tPage size\n:4\n"},
        {{"user", "list", "--page", "2", "--pa"}, "--page-size\tPage size\n:4\n"},
        {{"user", "create", "-"},
         "--admin\tCreate an administrator\n-a\tCreate an administrator\n"
         "--help\thelp for create\n-h\thelp for create\n"
         "--password\tPassword for login (required)\n-p\tPassword for login (required)\n"
         "--username\tUsername for login (required)\n-u\tUsername for login (required)\n:4\n"},
        {{"user", "create", "-u", "bob", "--"},
         "--admin\tCreate an administrator\n--help\thelp for create\n"
         "--password\tPassword for login (required)\n:4\n"},
        // Without a dash, a leaf offers the required flags still missing.
        {{"user", "create", ""},
         "--password\tPassword for login (required)\n--username\tUsername for login (required)\n:4\n"},
        {{"user", "create", "--password=x", ""}, "--username\tUsername for login (required)\n:4\n"},
        // After "--" nothing is a flag.
        {{"user", "create", "--", "-"}, ":4\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(complete(c.words), c.out) << c.words.back();
}

TEST(CompletionTest, FlagValues) {
    const struct {
        cli::Args words;
        std::string out;
        std::string call;  // what the registered completion received
    } cases[] = {
        {{"user", "list", "--filter", ""},
         "alice\tAlice A.\nalbert\nbob\tBob B.\n:4\n",
         "complete kovacli user list []"},
        {{"user", "list", "--filter", "al"},
         "alice\tAlice A.\nalbert\n:4\n",
         "complete kovacli user list [al]"},
        {{"user", "list", "x", "--filter", "b"}, "bob\tBob B.\n:4\n", "complete kovacli user list [b] x"},
        {{"user", "list", "--filter=al"},
         "--filter=alice\tAlice A.\n--filter=albert\n:4\n",
         "complete kovacli user list [al]"},
        // A flag without registered completion offers nothing.
        {{"user", "list", "--page", ""}, ":4\n", ""},
        {{"user", "list", "--page=1"}, ":4\n", ""},
        {{"user", "create", "-u", ""}, ":4\n", ""},
    };
    for (const auto& c : cases) {
        TestTree tree;
        EXPECT_EQ(complete(tree, c.words), c.out) << c.words.back();
        EXPECT_EQ(tree.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    }
}

// Where a word names a file, the answer lets the shell complete file names
// (directive 0) once it offers nothing else; everywhere else it says there
// are none (4).
TEST(CompletionTest, FileNamesAreLeftToTheShellWhereAWordNamesAFile) {
    const struct {
        cli::Args words;
        std::string out;
    } cases[] = {
        {{"user", "list", "--rows", ""}, ":0\n"},
        {{"user", "list", "--rows", "st"}, ":0\n"},
        {{"user", "list", "--rows=st"}, ":0\n"},
        {{"user", "list", "--page", "2", "--rows", ""}, ":0\n"},
        // Positional words are files here.
        {{"user", "list", ""}, ":0\n"},
        {{"user", "list", "a.csv", ""}, ":0\n"},
        {{"user", "list", "--", "-x"}, ":0\n"},
        // A flag's name, or another flag's value, is no file.
        {{"user", "list", "--ro"}, "--rows\tRows file\n:4\n"},
        {{"user", "list", "--page", ""}, ":4\n"},
        {{"user", "list", "--page=1"}, ":4\n"},
        // Nor is a word of a command whose words are not files.
        {{"user", "create", "-u", ""}, ":4\n"},
        {{"version", "--", ""}, ":4\n"},
    };
    for (const auto& c : cases) {
        TestTree tree;
        cli::Command& list = tree.command("user list");
        std::string rows;
        list.flags().stringVar(&rows, "rows", "", "", "Rows file");
        list.registerFlagFileCompletion("rows");
        list.takesArgs = true;
        list.argsAreFiles = true;
        EXPECT_EQ(complete(tree, c.words), c.out) << c.words.back();
    }
}

// A value goes out as it is or not at all: escaped it would name something
// else, and a tab or line feed would cut it. Descriptions are escaped like
// any text shown; the scripts quote values for the shell.
TEST(CompletionTest, ValuesWithControlCharactersAreLeftOutAndDescriptionsEscaped) {
    TestTree tree;
    tree.command("user list")
        .registerFlagCompletion("filter", [](cli::Command&, const cli::Args&, const std::string&) {
            return std::vector<cli::Candidate>{
                {"tab\tcarol", ""},
                {"line\nbob", ""},
                {"cr\r", ""},
                {"esc\x1b[2J", ""},
                {"csi\xc2\x9b", ""},
                {"del\x7f", ""},
                {"nul" + std::string(1, '\0'), ""},
                {"$(touch x) `id`; 'q' \"d\" \\", "staff\tlab\nnext\r\x1b]0;title\x07"},
                {"caf\xc3\xa9",
                 "\xc2\x9b"
                 "c1 caf\xc3\xa9"},
            };
        });
    EXPECT_EQ(complete(tree, {"user", "list", "--filter", ""}),
              "$(touch x) `id`; 'q' \"d\" \\\tstaff\\x09lab\\x0anext\\x0d\\x1b]0;title\\x07\n"
              "caf\xc3\xa9\t\\u009bc1 caf\xc3\xa9\n:4\n");
}

TEST(CompletionTest, NeverRunsCommandsOrFails) {
    TestTree tree;
    tree.createPreRun = util::Error("must not run");
    for (const cli::Args& words : std::vector<cli::Args>{
             {"user", "create", ""},
             {"user", "create", "--help", ""},
             {"user", "list", "--page", "abc", "--nosuch", "-"},
             {"user", "list", "--filter"},
             {"version", "--", ""},
         }) {
        const std::string out = complete(tree, words);
        EXPECT_TRUE(out.ends_with(":4\n")) << out;
    }
    EXPECT_TRUE(tree.calls.empty());
}

TEST(CompletionTest, ScriptsCallTheHiddenCommandOfTheRootName) {
    const struct {
        std::string shell;
        std::string registration;
    } cases[] = {
        {"bash", "complete -F __kovacli_complete kovacli\n"},
        {"zsh", "compdef _kovacli kovacli\n"},
        {"fish", "complete -c kovacli -f -a '(__kovacli_complete)'\n"},
        {"powershell", "Register-ArgumentCompleter -CommandName 'kovacli' -Native"},
    };
    for (const auto& c : cases) {
        const auto outcome = TestTree().execute({"completion", c.shell});
        ASSERT_TRUE(outcome.status.ok());
        EXPECT_NE(outcome.out.find(c.registration), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("__complete"), std::string::npos) << c.shell;
        EXPECT_EQ(outcome.out.find("@PROG@"), std::string::npos) << c.shell;
    }
}

}  // namespace
