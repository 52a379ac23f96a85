// TAB on a flag that names something the Manager has: the values come from
// one list call, with descriptions, and completion stays silent and
// harmless when there is no sign-in or no Manager.
#include <algorithm>
#include <iterator>
#include <sstream>

#include "cli_case.h"
#include "manager/web-manager/api.pb.h"

namespace e2e {
namespace {

namespace pb = manager::v25::web_manager;

// Fixture with no members of its own; every helper used below (runCases, runCase, run, manager(),
// authCall, tokenFile, tokenFileContent, kSignedIn) comes from CliTest.
class IdCompletionTest : public CliTest {};

// The candidate lines of the hidden completion command and its closing
// directive line (4: no file names).
std::string answer(const std::string& lines) { return lines + ":4\n"; }

// Puts "__complete" in front so the words run as the hidden completion command. The vector is
// taken by value, so the caller's list is left as it was. For example,
// {"network","delete","--id",""} becomes {"__complete","network","delete","--id",""}, where the
// final "" is the empty word under the cursor.
std::vector<std::string> complete(std::vector<std::string> words) {
    words.insert(words.begin(), "__complete");
    return words;
}

// Two of the three ids start with "n" and one with "m", so a typed "n" keeps exactly n1 and n2.
// The prefix and comma-list tests below rely on that split.
const fake::Reply kNetworks = fake::Reply::ok(
    R"({"total":3,"networks":[{"id":"n1","name":"office"},{"id":"n2","name":"lab"},{"id":"m3","name":"home"}]})");
// Request body expected for paged list calls: only the first page of up to 1000 items is asked
// for, and completion makes no further page requests.
const std::string kFirstPage = R"({"page":1,"page_size":1000})";

// Each case gives the fake reply per method, the expected stdout (id, tab, description, one
// candidate per line) and the expected calls with their bodies. The audit template call is
// expected with no body, and both user lists add an account_type filter to the page fields. The
// empty-list case leaves .calls unset and checks only the output.
TEST_F(IdCompletionTest, OffersTheManagersValuesWithDescriptions) {
    runCases({
        {"network ids with names",
         {.args = complete({"network", "delete", "--id", ""}),
          .replies = {{"NetworkList", kNetworks}},
          .out = answer("n1\toffice\nn2\tlab\nm3\thome\n"),
          .calls = {{authCall("NetworkList", kFirstPage)}}}},
        {"network group ids with names, short flag",
         {.args = complete({"network-group", "delete", "-i", ""}),
          .replies = {{"NetworkGroupList",
                       fake::Reply::ok(
                           R"({"network_groups":[{"id":"g1","name":"lab"},{"id":"g2","name":"office"}]})")}},
          .out = answer("g1\tlab\ng2\toffice\n"),
          .calls = {{authCall("NetworkGroupList", kFirstPage)}}}},
        {"service node ids with their names; a node without config has no description",
         {.args = complete({"service-node", "info", "--id", ""}),
          .replies =
              {{"ServiceNodeList",
                fake::Reply::ok(
                    R"({"service_nodes":[{"id":"s1","config":{"service_name":"edge-1"}},{"id":"s2"}]})")}},
          .out = answer("s1\tedge-1\ns2\n"),
          .calls = {{authCall("ServiceNodeList", kFirstPage)}}}},
        {"audit template ids with names",
         {.args = complete({"audit", "log", "--template-id", ""}),
          .replies = {{"AuditListTemplates",
                       fake::Reply::ok(R"({"templates":[{"audit_id":"t1","audit_name":"logins"}]})")}},
          .out = answer("t1\tlogins\n"),
          .calls = {{authCall("AuditListTemplates")}}}},
        {"regular users with their user groups",
         {.args = complete({"user", "delete", "--username", ""}),
          .replies =
              {{"RegularUserList",
                fake::Reply::ok(
                    R"({"users":[{"username":"alice","user_group":["staff","lab"]},{"username":"bob"}]})")}},
          .out = answer("alice\tstaff,lab\nbob\n"),
          .calls = {{authCall(
              "RegularUserList",
              R"({"page":1,"page_size":1000,"account_type":["regularUser","shortTermUser"]})")}}}},
        {"administrators with their account type",
         {.args = complete({"auth", "mfa-enable", "-u", ""}),
          .replies = {{"AdminUserList",
                       fake::Reply::ok(
                           R"({"users":[{"username":"kovaadmin","account_type":"networkAdmin"}]})")}},
          .out = answer("kovaadmin\tnetworkAdmin\n"),
          .calls = {{authCall(
              "AdminUserList",
              R"({"page":1,"page_size":1000,"account_type":["networkAdmin","serviceAdmin"]})")}}}},
        {"user group names",
         {.args = complete({"user", "create", "--group-name", ""}),
          .replies = {{"UserGroupList",
                       fake::Reply::ok(
                           R"({"user_groups":[{"group_name":"staff"},{"group_name":"guests"}]})")}},
          .out = answer("staff\nguests\n"),
          .calls = {{authCall("UserGroupList", kFirstPage)}}}},
        {"an empty list offers nothing",
         {.args = complete({"network", "delete", "--id", ""}),
          .replies = {{"NetworkList", fake::Reply::ok("{}")}},
          .out = answer("")}},
    });
}

// Filtering by the typed text is done by the command itself against the full reply. In the
// "--id=n" form each surviving candidate is printed with the "--id=" part in front, so the shell
// can replace the whole word.
TEST_F(IdCompletionTest, KeepsWhatStartsWithTheTypedText) {
    runCases({
        {"a typed prefix",
         {.args = complete({"network", "delete", "--id", "n"}),
          .replies = {{"NetworkList", kNetworks}},
          .out = answer("n1\toffice\nn2\tlab\n")}},
        {"flag and value in one word",
         {.args = complete({"network", "update", "--id=n"}),
          .replies = {{"NetworkList", kNetworks}},
          .out = answer("--id=n1\toffice\n--id=n2\tlab\n")}},
        {"no match",
         {.args = complete({"network", "delete", "--id", "x"}),
          .replies = {{"NetworkList", kNetworks}},
          .out = answer("")}},
    });
}

// Only the text after the last comma is matched. Everything up to and including that comma is
// copied in front of each candidate. Ids already listed before it are left out: after "n1," only
// n2 and m3 remain. In "m3,,n" the empty item between the commas is kept verbatim, and "n" selects
// n1 and n2. A single-value flag like --id matches "n1," as a whole, and no id starts with it.
TEST_F(IdCompletionTest, CommaListsCompleteTheirLastItem) {
    runCases({
        {"first item",
         {.args = complete({"network-group", "create", "--network-id", "n"}),
          .replies = {{"NetworkList", kNetworks}},
          .out = answer("n1\toffice\nn2\tlab\n")}},
        {"after a comma: earlier items kept in front and not offered again",
         {.args = complete({"network-group", "create", "--network-id", "n1,"}),
          .replies = {{"NetworkList", kNetworks}},
          .out = answer("n1,n2\tlab\nn1,m3\thome\n")}},
        {"after a comma with a prefix",
         {.args = complete({"service-node", "list", "--joined-network", "m3,,n"}),
          .replies = {{"NetworkList", kNetworks}},
          .out = answer("m3,,n1\toffice\nm3,,n2\tlab\n")}},
        {"a single-value flag takes the comma as part of the value",
         {.args = complete({"network", "delete", "--id", "n1,"}),
          .replies = {{"NetworkList", kNetworks}},
          .out = answer("")}},
    });
}

// A name is offered exactly as the Manager has it or not at all: one with a
// control character would have to be escaped, and a tab or line feed would
// cut it into another name. Descriptions are escaped; the shell scripts
// quote the names.
TEST_F(IdCompletionTest, OffersNamesAsTheyAreAndEscapesDescriptions) {
    // Tracing the reply: every username with a tab, line feed, carriage return or other control
    // character is dropped. The name full of shell metacharacters and "-n" pass unchanged. In the
    // descriptions, the user groups are joined with commas and their control characters are
    // written as lowercase \xNN: the tab, line feed and carriage return in "lab\tx\ny\rz" become
    // \x09, \x0a and \x0d.
    runCase({.args = complete({"user", "info", "--username", ""}),
             .replies = {{"RegularUserList", fake::Reply::ok(R"({"users":[
                 {"username":"bob\tcarol"},{"username":"eve\nalice"},{"username":"cr\r"},
                 {"username":"title\u001b]0;x\u0007"},{"username":"csi\u009b"},
                 {"username":"$(touch x) `id`; 'q' \"d\"","user_group":["staff\u001b[2J","lab\tx\ny\rz"]},
                 {"username":"-n"}]})")}},
             .out = answer("$(touch x) `id`; 'q' \"d\"\tstaff\\x1b[2J,lab\\x09x\\x0ay\\x0dz\n-n\n")});
}

// Each flag that names a Manager object asks for the list of its kind.
TEST_F(IdCompletionTest, EveryFlagAsksForItsKindOfList) {
    // Command words up to the flag. The loop appends the empty value word, so the cursor sits
    // right after the flag.
    const struct {
        std::vector<std::string> line;
        std::string method;
    } rows[] = {
        {{"network", "delete", "--id"}, "NetworkList"},
        {{"network", "update", "--id"}, "NetworkList"},
        {{"network", "create", "--network-group-id"}, "NetworkGroupList"},
        {{"network", "update", "--network-group-id"}, "NetworkGroupList"},
        {{"network", "list", "--network-group"}, "NetworkGroupList"},
        {{"network-group", "delete", "--id"}, "NetworkGroupList"},
        {{"network-group", "update", "--id"}, "NetworkGroupList"},
        {{"network-group", "create", "--network-id"}, "NetworkList"},
        {{"network-group", "update", "-n"}, "NetworkList"},
        {{"network-group", "list", "--network"}, "NetworkList"},
        {{"service-node", "delete", "--id"}, "ServiceNodeList"},
        {{"service-node", "update", "--id"}, "ServiceNodeList"},
        {{"service-node", "info", "--id"}, "ServiceNodeList"},
        {{"service-node", "toggle", "--id"}, "ServiceNodeList"},
        {{"service-node", "error-info", "--id"}, "ServiceNodeList"},
        {{"service-node", "clear-error", "--id"}, "ServiceNodeList"},
        {{"service-node", "version", "--id"}, "ServiceNodeList"},
        {{"service-node", "update", "--joined-network"}, "NetworkList"},
        {{"service-node", "list", "--joined-network"}, "NetworkList"},
        {{"audit", "delete-template", "--id"}, "AuditListTemplates"},
        {{"audit", "update-template", "--id"}, "AuditListTemplates"},
        {{"audit", "log", "-i"}, "AuditListTemplates"},
        {{"audit", "export-log", "--template-id"}, "AuditListTemplates"},
        {{"user", "delete", "--username"}, "RegularUserList"},
        {{"user", "info", "--username"}, "RegularUserList"},
        {{"user", "reset-pwd", "--username"}, "RegularUserList"},
        {{"user", "create-access-control", "--username"}, "RegularUserList"},
        {{"user", "create-access-control", "--user-group"}, "UserGroupList"},
        {{"user", "create", "-g"}, "UserGroupList"},
        {{"user", "create-batch", "--group-name"}, "UserGroupList"},
        {{"user", "list", "--group-name"}, "UserGroupList"},
        {{"user-group", "delete", "--name"}, "UserGroupList"},
        {{"user-group", "update", "--group-name"}, "UserGroupList"},
        {{"user-group", "create", "--network-groups"}, "NetworkGroupList"},
        {{"user-group", "update", "--network-groups"}, "NetworkGroupList"},
        {{"user-group", "list", "--network-group"}, "NetworkGroupList"},
        {{"user-group", "create", "--users"}, "RegularUserList"},
        {{"user-group", "update", "-u"}, "RegularUserList"},
        {{"device", "list", "--username"}, "RegularUserList"},
        {{"device", "rename", "--username"}, "RegularUserList"},
        {{"device", "unbind", "-u"}, "RegularUserList"},
        {{"auth", "login", "--username"}, "AdminUserList"},
        {{"auth", "bind-email", "--username"}, "AdminUserList"},
        {{"auth", "unbind-email", "--username"}, "AdminUserList"},
        {{"auth", "bind-phone", "--username"}, "AdminUserList"},
        {{"auth", "unbind-phone", "--username"}, "AdminUserList"},
        {{"auth", "bind-totp", "--username"}, "AdminUserList"},
        {{"auth", "unbind-totp", "--username"}, "AdminUserList"},
        {{"auth", "totp-qrcode", "--username"}, "AdminUserList"},
        {{"auth", "mfa-enable", "--username"}, "AdminUserList"},
        {{"auth", "mfa-disable", "--username"}, "AdminUserList"},
    };
    // No replies are given, so every row expects an empty answer and only the method of the single
    // call is checked. Because each row asserts exactly one call, the test relies on
    // manager()->calls() holding only the latest run's calls. The ASSERT stops at the first row
    // with a different count.
    for (const auto& row : rows) {
        std::vector<std::string> words = row.line;
        words.push_back("");
        SCOPED_TRACE(::testing::PrintToString(words));
        RunResult r = run({.args = complete(words)});
        EXPECT_EQ(r.out, answer(""));
        ASSERT_EQ(manager()->calls().size(), 1u);
        EXPECT_EQ(manager()->calls()[0].method, row.method);
    }
}

// Names of new things and free-text filters are the user's to invent.
TEST_F(IdCompletionTest, NewNamesAskNothing) {
    // The last line ends in "--" with no trailing empty word, so the word being completed is "--"
    // itself. That asks for flag names, not a flag value.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"user", "create", "--username", ""},
             {"user-group", "create", "--group-name", ""},
             {"network-group", "update", "--group-name", ""},
             {"network", "list", "--filter", ""},
             {"network", "delete", "--"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(words));
        RunResult r = run({.args = complete(words)});
        // Only the directive ending is checked, because the candidates printed here (for example,
        // flag names after "--") are not the point. What matters is that nothing reaches the
        // Manager and nothing goes to stderr.
        EXPECT_TRUE(r.out.ends_with(":4\n")) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(manager()->calls().empty());
    }
}

// With no token, the case gives an explicit empty calls list rather than leaving .calls unset. The
// fake reply is supplied, but the case expects it never to be requested.
TEST_F(IdCompletionTest, OffersNothingAndPrintsNothingWithoutASignIn) {
    runCase({.args = complete({"network", "delete", "--id", ""}),
             .replies = {{"NetworkList", kNetworks}},
             .tokens = std::nullopt,
             .out = answer(""),
             .calls = {{}}});
    // Completion without a sign-in must leave no trace on disk, not even the directory that would
    // hold the token file.
    EXPECT_FALSE(std::filesystem::exists(tokenFile().parent_path()))
        << "completion created the token directory";
}

TEST_F(IdCompletionTest, OffersNothingAndPrintsNothingWithTheManagerDown) {
    // The default sign-in is present but the Manager cannot be reached. Stdout still carries just
    // the directive line, and the token file keeps its signed-in content.
    runCase({.args = complete({"network", "delete", "--id", ""}), .managerDown = true, .out = answer("")});
    EXPECT_EQ(tokenFileContent(), kSignedIn);
}

// An expired session is not refreshed from a key press: the one list call
// fails, nothing is offered and the token file stays as it was.
TEST_F(IdCompletionTest, ARefusedTokenIsLeftAlone) {
    // A refresh reply is available, but the expected calls contain only the list call. A refresh
    // attempt would show up as a second call and fail the case.
    runCase({.args = complete({"user", "info", "--username", ""}),
             .replies = {{"RegularUserList", fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED,
                                                                R"({"errorMsg":"token expired"})")},
                         {"AuthRefreshToken",
                          fake::Reply::ok(R"({"access_token":"new","refresh_token":"new"})")}},
             .out = answer(""),
             .calls = {{authCall(
                 "RegularUserList",
                 R"({"page":1,"page_size":1000,"account_type":["regularUser","shortTermUser"]})")}}});
    EXPECT_EQ(tokenFileContent(), kSignedIn);
}

// The generated scripts in the real shells, completing a flag value from
// the fake Manager (see tests/cli/shell_completion_test.sh).
class IdShellCompletionTest : public CliTest, public ::testing::WithParamInterface<std::string> {};

// Each argument after the shell name is one case for SHELL_COMPLETION_TEST: the typed line, "=>",
// then the expected candidates separated by spaces. "network delete --id x=>" expects none. Exit
// code 0 is the script's verdict on all cases, and the non-empty call list shows that the scripts
// actually reached the fake Manager.
TEST_P(IdShellCompletionTest, CompletesFlagValuesFromTheManager) {
    RunResult r =
        run({.args = {"kovacli", GetParam(), "network delete --id n=>n1 n2",
                      "network update --id=n=>--id=n1 --id=n2",
                      "network-group create --network-id n1,=>n1,n2 n1,m3",
                      "service-node list --joined-network m3,n=>m3,n1 m3,n2", "network delete --id x=>"},
             .replies = {{"NetworkList", kNetworks}},
             .runUnder = {SHELL_COMPLETION_TEST}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(manager()->calls().empty());
}

// The usernames of a user list reply.
fake::Reply usersNamed(const std::string& name) {
    // The reply is built as protobuf wire bytes rather than JSON, so the name reaches the command
    // byte for byte with no JSON escaping to get right. It holds exactly one user.
    pb::User::List users;
    users.add_users()->set_username(name);
    return fake::Reply::wire(users.SerializeAsString());
}

// "=>=" cases of shell_completion_test.sh: the typed word opens each kind of
// quote the shell has, or none; the value also follows "--username=".
std::vector<std::string> insertionCases(const std::string& shell, const std::string& name) {
    // The $' opener is added for every shell but fish. With name "x!y", bash gets four quote forms
    // plus two "--username=" forms, six cases in all, while fish gets five.
    std::vector<std::string> openers = {"", "\"", "'"};
    if (shell != "fish") openers.push_back("$'");
    std::vector<std::string> cases;
    for (const std::string& opener : openers) {
        cases.push_back("user info --username " + opener + "=>=" + name);
    }
    // The "--username=" forms are tried only bare and after a double quote, never after a single
    // quote or $'.
    for (const std::string opener : {"", "\""}) {
        cases.push_back("user info --username=" + opener + "=>=--username=" + name);
    }
    return cases;
}

// Names made to break out of the command line: whatever the typed word
// starts with, TAB leaves a word that the shell reads as exactly the name,
// and reading the line runs nothing (each MARK would be a new file).
TEST_P(IdShellCompletionTest, HostileNamesAreQuotedForTheShell) {
    const std::string names[] = {
        "$(touch MARK)",
        "`touch MARK`",
        "x;touch MARK",
        "\"$(touch MARK)",
        "it's \"quoted\"",
        "two  words",
        "-n",
        R"(back\slash\)",
        "x!y",
        "=ls",
        "a:$(touch MARK)",
        "end'",
        "a{b,c}",
        // Quoted after an opening quote, these start with that quote character.
        "!x",
        "'x",
    };
    // Each name gets its own run, with all insertion cases for that name passed to one script
    // invocation. The fake user list contains only that name.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::vector<std::string> args = {"kovacli", GetParam()};
        std::ranges::copy(insertionCases(GetParam(), name), std::back_inserter(args));
        RunResult r = run({.args = args,
                           .replies = {{"RegularUserList", usersNamed(name)}},
                           .runUnder = {SHELL_COMPLETION_TEST}});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
}

// fish leaves a leading "~" unescaped, to expand to a home directory, so it
// gets such a name only inside quotes; the other shells escape it.
TEST_P(IdShellCompletionTest, ALeadingTildeStaysLiteral) {
    // Under fish, the unquoted case expects no candidate at all ("=>" with nothing after it). The
    // quoted cases expect "~root" in every shell.
    const bool fish = GetParam() == "fish";
    RunResult r = run(
        {.args = {"kovacli", GetParam(), fish ? "user info --username =>" : "user info --username =>=~root",
                  "user info --username \"=>=~root", "user info --username '=>=~root"},
         .replies = {{"RegularUserList", usersNamed("~root")}},
         .runUnder = {SHELL_COMPLETION_TEST}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// A typed word that starts with an unquoted "~" or "=": zsh would complete
// it itself, as a home directory or a command path that the shell then
// expands; the name must stay as it is. (fish offers a "~" name only inside
// quotes, and has no "=" expansion.)
TEST_P(IdShellCompletionTest, ATypedTildeOrEqualsSignStaysLiteral) {
    // Each row pairs a name with typed words that start with its leading character. For example,
    // "=l" produces the case "user info --username =l=>=ls".
    const struct {
        std::string name;
        std::vector<std::string> typed;
    } rows[] = {
        {"=ls", {"=", "=l"}},
        {"~root", {"~", "~r"}},
    };
    for (const auto& row : rows) {
        // Skips the "~root" row for fish, which offers such a name only inside quotes.
        if (GetParam() == "fish" && row.name.starts_with("~")) continue;
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"kovacli", GetParam()};
        for (const std::string& typed : row.typed)
            args.push_back("user info --username " + typed + "=>=" + row.name);
        RunResult r = run({.args = args,
                           .replies = {{"RegularUserList", usersNamed(row.name)}},
                           .runUnder = {SHELL_COMPLETION_TEST}});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
}

// COMPLETION_SHELLS is split on whitespace into shell names. If it is empty, the parameterized
// suite gets no instances.
std::vector<std::string> completionShells() {
    std::vector<std::string> shells;
    std::istringstream words(COMPLETION_SHELLS);
    for (std::string shell; words >> shell;) shells.push_back(shell);
    return shells;
}

// gtest parameter names may hold only letters, digits and underscores, so hyphens in a shell name
// are removed to make a valid test name.
INSTANTIATE_TEST_SUITE_P(Shells, IdShellCompletionTest, ::testing::ValuesIn(completionShells()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace e2e
