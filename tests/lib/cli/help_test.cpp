// The generated help: layout, sorting, defaults and hidden commands.
#include <gtest/gtest.h>

#include "test_tree.h"

namespace {

using cli_test::TestTree;

// Checks the help text that cli::execute writes for TestTree and for a small tree built in place.
// The text is compared exactly or searched for, and covers the layout of the Usage, Available
// Commands and Flags sections. Commands and flags come out sorted by name, and the framework adds
// its own help and completion commands. A flag's default is printed only when it differs from the
// type's zero value. Hidden commands never appear. Each test builds a fresh TestTree, so no flag
// value or recorded call carries over between tests.
TEST(HelpTest, RootHelp) {
    EXPECT_EQ(TestTree().execute({"--help"}).out,
              "A CLI application for managing users, authentication, and related operations.\n"
              "\n"
              "Usage:\n"
              "  kovacli [command]\n"
              "\n"
              "Available Commands:\n"
              "  completion  Generate the autocompletion script for the specified shell\n"
              "  help        Help about any command\n"
              "  network     Manage networks\n"
              "  user        Manage users\n"
              "  user-group  Manage user groups\n"
              "  version     Get version\n"
              "\n"
              "Flags:\n"
              "  -h, --help   help for kovacli\n"
              "\n"
              "Use \"kovacli [command] --help\" for more information about a command.\n");
}

TEST(HelpTest, GroupHelpUsesShortTextWithoutLongText) {
    // A bare group name with no subcommand prints the group's help. network has no long text, so
    // its short text "Manage networks" heads the page, whereas the root page above opens with its
    // long text.
    EXPECT_EQ(TestTree().execute({"network"}).out,
              "Manage networks\n"
              "\n"
              "Usage:\n"
              "  kovacli network [command]\n"
              "\n"
              "Available Commands:\n"
              "  list        List networks\n"
              "\n"
              "Flags:\n"
              "  -h, --help   help for network\n"
              "\n"
              "Use \"kovacli network [command] --help\" for more information about a command.\n");
}

TEST(HelpTest, LeafHelpListsFlagsSortedWithDefaults) {
    // Flags are ordered by long name, so --filter comes before -h and --page-size comes after
    // --page. Flags with no short name are indented six spaces so their long names line up with
    // "-h, --help". The defaults 1 and 50 come from the uint64Var calls in TestTree.
    EXPECT_EQ(TestTree().execute({"user", "list", "-h"}).out,
              "List users with pagination.\n"
              "\n"
              "Usage:\n"
              "  kovacli user list [flags]\n"
              "\n"
              "Flags:\n"
              "      --filter string      Filter by username\n"
              "  -h, --help               help for list\n"
              "      --page uint64        Page number (default 1)\n"
              "      --page-size uint64   Page size (default 50)\n");
    // "(required)" is part of the usage strings given in TestTree, not something markRequired
    // adds. The bool --admin shows no type name, and its false default is not printed.
    EXPECT_EQ(TestTree().execute({"user", "create", "-h"}).out,
              "Create a user\n"
              "\n"
              "Usage:\n"
              "  kovacli user create [flags]\n"
              "\n"
              "Flags:\n"
              "  -a, --admin             Create an administrator\n"
              "  -h, --help              help for create\n"
              "  -p, --password string   Password for login (required)\n"
              "  -u, --username string   Username for login (required)\n");
}

TEST(HelpTest, DefaultsShownOnlyWhenNotZero) {
    // This test builds its own tree so that each zero and non-zero default can be tried for each
    // flag type.
    cli::Command root("tool", "A tool");
    auto& leaf = root.addCommand(std::make_unique<cli::Command>("go", "Go"));
    std::string text, empty;
    bool on = false, off = false;
    int32_t negative = 0, zero = 0;
    // The default a "b" holds quotes, and help prints it Go-quoted as "a \"b\"", with each inner
    // quote escaped.
    leaf.flags().stringVar(&text, "text", "", "a \"b\"", "Text");
    leaf.flags().stringVar(&empty, "empty", "", "", "Empty");
    leaf.flags().boolVar(&on, "on", "", true, "On");
    leaf.flags().boolVar(&off, "off", "", false, "Off");
    leaf.flags().int32Var(&negative, "negative", "n", -3, "Negative");
    leaf.flags().int32Var(&zero, "zero", "", 0, "Zero");
    // Like TestTree's leaves, this leaf gets a run step that does nothing and succeeds.
    leaf.run = [](cli::Command&, const cli::Args&) { return util::Status(); };
    std::ostringstream out;
    // The test uses find rather than a full comparison, so only the Flags block is pinned. The
    // empty string, false and 0 defaults print nothing, while true and -3 print "(default ...)".
    ASSERT_TRUE(cli::execute(root, {"go", "--help"}, out).ok());
    EXPECT_NE(out.str().find("Flags:\n"
                             "      --empty string     Empty\n"
                             "  -h, --help             help for go\n"
                             "  -n, --negative int32   Negative (default -3)\n"
                             "      --off              Off\n"
                             "      --on               On (default true)\n"
                             "      --text string      Text (default \"a \\\"b\\\"\")\n"
                             "      --zero int32       Zero\n"),
              std::string::npos)
        << out.str();
}

TEST(HelpTest, HelpAndCompletionCommands) {
    const std::string help = TestTree().execute({"help", "--help"}).out;
    // The framework's own help command has a long text naming the program, and its usage line
    // takes "[command] [flags]".
    EXPECT_TRUE(
        help.starts_with("Help provides help for any command in the application.\n"
                         "Simply type kovacli help [path to command] for full details.\n\n"
                         "Usage:\n  kovacli help [command] [flags]\n"))
        << help;

    const std::string completion = TestTree().execute({"completion"}).out;
    // completion is a group whose children are the four shells, listed in name order.
    EXPECT_NE(completion.find("Available Commands:\n"
                              "  bash        Generate the autocompletion script for bash\n"
                              "  fish        Generate the autocompletion script for fish\n"
                              "  powershell  Generate the autocompletion script for powershell\n"
                              "  zsh         Generate the autocompletion script for zsh\n"),
              std::string::npos)
        << completion;
}

TEST(HelpTest, HiddenCommandsStayOut) {
    // Running with no arguments prints root help. Neither the hidden "secret" leaf nor the
    // framework's "__complete" command may appear anywhere in the text.
    const std::string help = TestTree().execute({}).out;
    EXPECT_EQ(help.find("secret"), std::string::npos);
    EXPECT_EQ(help.find("__complete"), std::string::npos);
}

}  // namespace
