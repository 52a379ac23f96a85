// Manual pages of a command tree: which pages, what they say, and roff
// escaping, checked by rendering with man where it is installed.
#include "cli/manpage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "test_tree.h"

namespace {

namespace fs = std::filesystem;
using cli_test::TestTree;

// Writes the manual pages of a TestTree into a temporary directory named after the process ID,
// then checks the result in several ways: which files appear, the exact roff text of a page, the
// SEE ALSO links, and that the tree still runs afterwards. When the build found a man program
// (MAN_PROGRAM is not empty), one page is also rendered with man -l and must produce no groff
// warnings. SetUp clears the directory before each test and TearDown deletes it, and write() has
// to run before page() or pages() can read anything. The fields of kHeader become the second,
// fourth and fifth arguments of each .TH line; the third is left empty.
const cli::ManHeader kHeader{"1", "kovacli 1.2.3", "kovacli Manual"};

class ManPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test processes that run at the same time out of each other's
        // directories. The remove_all call clears anything left over from an earlier run that had
        // the same ID.
        dir_ = fs::temp_directory_path() / ("manpage_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(cli::Command& root) {
        util::Status status = cli::writeManPages(root, (dir_ / "man1").string(), kHeader);
        ASSERT_TRUE(status.ok()) << status.error().message();
    }
    // If the page does not exist, the stream fails and the function returns an empty string, so a
    // comparison against it fails instead of throwing.
    std::string page(const std::string& name) const {
        std::ifstream in(dir_ / "man1" / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::set<std::string> pages() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "man1")) names.insert(entry.path().filename());
        return names;
    }

    fs::path dir_;
};

// man's rendering of a page (standard output) and its complaints (standard
// error, with groff's warnings switched on).
struct Rendered {
    std::string text;
    std::string warnings;
};

// Runs a shell command and collects its standard output in 4096-byte chunks until fread returns 0.
// If popen fails, the result is empty, and the command's exit status is ignored.
std::string capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

Rendered render(const fs::path& page) {
    // MANWIDTH and LC_ALL fix the line width and locale so the rendered text stays stable from
    // machine to machine, and -l makes man read the argument as a file path rather than a page
    // name.
    const std::string man = std::string("MANWIDTH=80 LC_ALL=C.UTF-8 ") + MAN_PROGRAM + " -l ";
    // The second call captures only the warnings. Redirections are applied left to right, so 2>&1
    // first points stderr at the pipe, and only then is stdout sent to /dev/null.
    return {capture(man + page.string() + " 2>/dev/null"),
            capture(man + "--warnings " + page.string() + " 2>&1 >/dev/null")};
}

TEST_F(ManPageTest, OnePagePerCommandThatHelpShows) {
    // A page's name is the command path joined by hyphens, plus ".1". For example, "user list"
    // becomes kovacli-user-list.1. Groups with no visible children, such as user-group, still get
    // a page.
    TestTree tree;
    write(*tree.root);
    // The framework's own commands have pages; hidden ones do not.
    EXPECT_EQ(pages(),
              (std::set<std::string>{"kovacli.1", "kovacli-completion.1", "kovacli-completion-bash.1",
                                     "kovacli-completion-fish.1", "kovacli-completion-powershell.1",
                                     "kovacli-completion-zsh.1", "kovacli-help.1", "kovacli-network.1",
                                     "kovacli-network-list.1", "kovacli-user.1", "kovacli-user-create.1",
                                     "kovacli-user-group.1", "kovacli-user-list.1", "kovacli-version.1"}));
}

TEST_F(ManPageTest, LeafPage) {
    TestTree tree;
    write(*tree.root);
    // In roff, every hyphen is written as \-. Flag names are bold and type names italic, and each
    // flag is its own .TP entry, in the same order as in help. NAME uses the short text and
    // DESCRIPTION the long text, while a leaf's SEE ALSO names only its parent.
    EXPECT_EQ(page("kovacli-user-list.1"),
              ".TH \"KOVACLI\\-USER\\-LIST\" \"1\" \"\" \"kovacli 1.2.3\" \"kovacli Manual\"\n"
              ".nh\n.ad l\n"
              ".SH NAME\nkovacli\\-user\\-list \\- List users\n"
              ".SH SYNOPSIS\n\\fBkovacli user list\\fR [flags]\n"
              ".SH DESCRIPTION\nList users with pagination.\n"
              ".SH OPTIONS\n"
              ".TP\n\\fB\\-\\-filter\\fR \\fIstring\\fR\nFilter by username\n"
              ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nhelp for list\n"
              ".TP\n\\fB\\-\\-page\\fR \\fIuint64\\fR\nPage number (default 1)\n"
              ".TP\n\\fB\\-\\-page\\-size\\fR \\fIuint64\\fR\nPage size (default 50)\n"
              ".SH SEE ALSO\n\\fBkovacli\\-user\\fR(1)\n");
}

TEST_F(ManPageTest, GroupPageListsParentAndVisibleChildren) {
    TestTree tree;
    write(*tree.root);
    const std::string root = page("kovacli.1");
    EXPECT_NE(root.find(".SH SYNOPSIS\n\\fBkovacli\\fR [command]\n"), std::string::npos) << root;
    // The root's SEE ALSO lists each visible child, one per line, with a comma after every entry
    // except the last. A child's page lists its parent first and then its own children.
    EXPECT_NE(root.find(".SH SEE ALSO\n\\fBkovacli\\-completion\\fR(1),\n\\fBkovacli\\-help\\fR(1),\n"
                        "\\fBkovacli\\-network\\fR(1),\n\\fBkovacli\\-user\\fR(1),\n"
                        "\\fBkovacli\\-user\\-group\\fR(1),\n\\fBkovacli\\-version\\fR(1)\n"),
              std::string::npos)
        << root;
    const std::string network = page("kovacli-network.1");
    EXPECT_NE(network.find(".SH SEE ALSO\n\\fBkovacli\\fR(1),\n\\fBkovacli\\-network\\-list\\fR(1)\n"),
              std::string::npos)
        << network;
}

TEST_F(ManPageTest, TheTreeStillRunsAfterwards) {
    TestTree tree;
    write(*tree.root);
    // Writing the pages must leave the tree runnable and unchanged, so "help version" still prints
    // exactly what "version --help" prints.
    const auto outcome = tree.execute({"help", "version"});
    ASSERT_TRUE(outcome.status.ok());
    EXPECT_EQ(outcome.out, TestTree().execute({"version", "--help"}).out);
}

// Text that roff would otherwise take for requests, escapes or hyphens.
TEST_F(ManPageTest, TextPrintsAsWritten) {
    TestTree tree;
    cli::Command& cmd = tree.command("user create");
    // The expected roff below shows how the long text is converted. Lines that begin with . or '
    // get a \& prefix so roff does not read them as requests. A backslash becomes \e, and --
    // becomes \-\-. A single newline becomes .br, and a run of blank or whitespace-only lines
    // becomes a single .PP. Trailing spaces are trimmed, but leading indentation is kept.
    cmd.longText =
        "Create a user.\n"
        ".SH not a heading\n"
        "'br not a request\n"
        "A path: C:\\new\\fB, a \"quote\" and --admin.\n"
        "\n"
        "  kovacli user create -u bob   \n"
        "   \n"
        "\nLast paragraph.\n";
    // The quotes in the short text reach the NAME line unescaped, and the rendered check below
    // confirms that man still prints them.
    cmd.shortText = "Create a \"user\"";
    write(*tree.root);
    const std::string text = page("kovacli-user-create.1");
    EXPECT_NE(
        text.find(
            ".SH DESCRIPTION\nCreate a user.\n.br\n\\&.SH not a heading\n.br\n\\&'br not a request\n.br\n"
            "A path: C:\\enew\\efB, a \"quote\" and \\-\\-admin.\n"
            ".PP\n  kovacli user create \\-u bob\n.PP\nLast paragraph.\n.SH OPTIONS\n"),
        std::string::npos)
        << text;

    // The roff checks above have already run by the time the test is skipped, so a machine without
    // man still tests the page's source.
    if (std::string(MAN_PROGRAM).empty()) GTEST_SKIP() << "man is not installed";
    const Rendered rendered = render(dir_ / "man1" / "kovacli-user-create.1");
    EXPECT_EQ(rendered.warnings, "");
    // man indents the body by seven columns, so lines that begin with a dot or a quote show up as
    // ordinary indented text.
    for (const char* shown : {"kovacli-user-create - Create a \"user\"", "kovacli user create [flags]",
                              "       .SH not a heading", "       'br not a request",
                              "A path: C:\\new\\fB, a \"quote\" and --admin.", "-u, --username string",
                              "Username for login (required)", "-a, --admin", "kovacli-user(1)"}) {
        EXPECT_NE(rendered.text.find(shown), std::string::npos) << shown << "\n" << rendered.text;
    }
}

}  // namespace
