// Secrets never reach the terminal: no access, refresh or temporary token
// and no password, whether the administrator gave it on the command line or
// on standard input or the Manager generated it, in success or failure. The
// files that keep secrets are readable by their owner only.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "cli_case.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// SecretsTest adds nothing to CliTest; it only gives these tests their own name.
class SecretsTest : public CliTest {};

// Tokens from the Manager, before and after, and passwords from every source.
const std::string kStoredAccess = "acc-stored-5e1f";
const std::string kStoredRefresh = "ref-stored-0d4c";
const std::string kAccess = "acc-issued-7f3a";
const std::string kRefresh = "ref-issued-91bc";
const std::string kTemp = "tmp-issued-2b8e";
const std::string kGiven = "Given#pw-on-line1";
const std::string kOld = "Old#pw-on-line2";
const std::string kTyped = "Typed#pw-on-stdin3";
const std::string kWeak = "weakpasswordtyped";
const std::string kUnruly = "has space#pw4";
const std::string kGenerated = "Gen#pw-by-manager5";
// Only secrets listed here are searched for on the terminal, so a new secret defined above must be
// added too. The stored pair is included because most rows start with kStored in the token file,
// so a command that echoed the existing session would also be caught.
const std::vector<std::string> kSecrets = {kStoredAccess, kStoredRefresh, kAccess,   kRefresh,
                                           kTemp,         kGiven,         kOld,      kTyped,
                                           kWeak,         kUnruly,        kGenerated};

// kStored is the session in the token file before a run. kIssued is the pair the Manager hands
// out, and the exact text a successful sign-in or refresh is expected to leave in the token file.
const std::string kStored =
    R"({"access_token":")" + kStoredAccess + R"(","refresh_token":")" + kStoredRefresh + "\"}";
const std::string kIssued = R"({"access_token":")" + kAccess + R"(","refresh_token":")" + kRefresh + "\"}";
// kSession wraps kIssued under "token" as a sign-in reply. kSecondFactor instead sets mfa_enabled
// with only a temporary access token, so login goes on to read a code from standard input and call
// AuthLoginWithMfa.
const fake::Reply kSession = fake::Reply::ok(R"({"token":)" + kIssued + "}");
const fake::Reply kSecondFactor =
    fake::Reply::ok(R"({"mfa_enabled":true,"token":{"access_token":")" + kTemp + R"("}})");
// The refusal text sits in the "desc = {...}" form with an errorMsg field. Each row scripted with
// kRefused or kPolicy expects exit code 1.
const fake::Reply kRefused =
    fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED, R"(desc = {"errorMsg":"refused"})");
const fake::Reply kPolicy =
    fake::Reply::error(grpc::StatusCode::INVALID_ARGUMENT, "password does not match regexp pattern");
// modify-password rows script AdminUserInfo before AuthModifyPassword, and kAdmin answers that
// first call.
const fake::Reply kAdmin = fake::Reply::ok(R"({"username":"kovaadmin"})");

// One command run: its trace name, arguments, text fed to standard input, scripted Manager replies
// keyed by method name, and the expected exit code. An empty replies list marks a command expected
// to stop before calling the Manager.
struct Row {
    std::string name;
    std::vector<std::string> args;
    std::string stdinText;
    std::vector<std::pair<std::string, fake::Reply>> replies;
    int exit;
};

// Each row puts at least one secret on the command line or standard input, or has the Manager send
// one. In the retrieve-pwd row, standard input gives a code and then three passwords: kWeak,
// kUnruly and finally kTyped. All three must stay off the terminal.
std::vector<Row> secretHandlingCommands() {
    const std::vector<std::string> login = {"auth", "login", "-u", "kovaadmin", "-p", kGiven};
    const std::vector<std::string> retrieve = {"auth", "retrieve-pwd", "-e", "admin@example.com"};
    const std::vector<std::string> modify = {"auth", "modify-password", "--old-password",
                                             kOld,   "--new-password",  kGiven};
    const std::vector<std::string> setNew = {"auth", "set-new-password", "--access-token",
                                             kTemp,  "--new-password",   kGiven};
    const std::vector<std::string> create = {"user", "create", "-u", "bob", "-p", kGiven};
    const std::vector<std::string> reset = {"user", "reset-pwd", "-u", "bob", "-n", kGiven};
    return {
        {"login", login, "", {{"AuthLoginWithPassword", kSession}}, 0},
        {"login refused", login, "", {{"AuthLoginWithPassword", kRefused}}, 1},
        {"login, password on stdin",
         {"auth", "login", "-u", "kovaadmin", "--password-stdin"},
         kTyped + "\n",
         {{"AuthLoginWithPassword", kSession}},
         0},
        {"second factor",
         login,
         "123456\n",
         {{"AuthLoginWithPassword", kSecondFactor}, {"AuthLoginWithMfa", fake::Reply::ok(kIssued)}},
         0},
        {"second factor refused, then quit",
         login,
         "123456\nquit\n",
         {{"AuthLoginWithPassword", kSecondFactor}, {"AuthLoginWithMfa", kRefused}},
         1},
        {"login-email-code",
         {"auth", "login-email-code", "-e", "a@example.com", "-c", "123456"},
         "",
         {{"AuthLoginWithEmailCode", kSession}},
         0},
        {"login-phone-code",
         {"auth", "login-phone-code", "--country-code", "86", "--phone-number", "1", "-c", "123456"},
         "",
         {{"AuthLoginWithPhoneCode", kSession}},
         0},
        {"refresh-token", {"auth", "refresh-token"}, "", {{"AuthRefreshToken", fake::Reply::ok(kIssued)}}, 0},
        {"refresh-token refused", {"auth", "refresh-token"}, "", {{"AuthRefreshToken", kRefused}}, 1},
        {"modify-password",
         modify,
         "",
         {{"AdminUserInfo", kAdmin}, {"AuthModifyPassword", fake::Reply::ok()}},
         0},
        {"modify-password refused",
         modify,
         "",
         {{"AdminUserInfo", kAdmin}, {"AuthModifyPassword", kRefused}},
         1},
        {"modify-password against the policy",
         modify,
         "",
         {{"AdminUserInfo", kAdmin}, {"AuthModifyPassword", kPolicy}},
         1},
        {"modify-password breaking the rule",
         {"auth", "modify-password", "--old-password", kOld, "--new-password", kUnruly},
         "",
         {},
         1},
        {"set-new-password", setNew, "", {{"AuthSetNewPassword", fake::Reply::ok()}}, 0},
        {"set-new-password refused", setNew, "", {{"AuthSetNewPassword", kRefused}}, 1},
        {"retrieve-pwd",
         retrieve,
         "123456\n" + kWeak + "\n" + kUnruly + "\n" + kTyped + "\n",
         {{"AuthSendCodeToEmail", fake::Reply::ok()}, {"AuthRetrievePassword", fake::Reply::ok()}},
         0},
        {"retrieve-pwd refused",
         retrieve,
         "123456\n" + kTyped + "\n",
         {{"AuthSendCodeToEmail", fake::Reply::ok()}, {"AuthRetrievePassword", kRefused}},
         1},
        {"user create", create, "", {{"UserCreate", fake::Reply::ok()}}, 0},
        {"user create refused", create, "", {{"UserCreate", kRefused}}, 1},
        {"user create against the policy", create, "", {{"UserCreate", kPolicy}}, 1},
        {"user create breaking the rule", {"user", "create", "-u", "bob", "-p", kUnruly}, "", {}, 1},
        {"user create-batch",
         {"user", "create-batch", "-u", "stu", "-c", "1"},
         "",
         {{"UserCreateInBatch",
           fake::Reply::ok(R"({"users":[{"username":"stu1","password":")" + kGenerated + R"("}]})")}},
         0},
        {"user reset-pwd", reset, "", {{"UserResetPassword", fake::Reply::ok()}}, 0},
        {"user reset-pwd refused", reset, "", {{"UserResetPassword", kRefused}}, 1},
        {"user reset-pwd against the policy", reset, "", {{"UserResetPassword", kPolicy}}, 1},
        {"user reset-pwd breaking the rule", {"user", "reset-pwd", "-u", "bob", "-n", kWeak}, "", {}, 1},
        {"user reset-pwd, password on stdin",
         {"user", "reset-pwd", "-u", "bob", "--new-pwd-stdin"},
         kTyped + "\n",
         {{"UserResetPassword", fake::Reply::ok()}},
         0},
    };
}

// Returns the permission bits, including setuid, setgid and sticky, of whatever path resolves to,
// since stat follows links. A failed stat is recorded as a non-fatal failure. The zeroed st then
// yields mode 0, so the caller's mode comparison fails as well.
unsigned fileMode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Each row runs with kStored in the token file. The exit code is checked so that a row failing in
// an unexpected way is noticed. Both streams are then searched for every secret, whether the
// command succeeded or not.
TEST_F(SecretsTest, NeverShownOnTheTerminal) {
    for (const Row& row : secretHandlingCommands()) {
        SCOPED_TRACE(row.name);
        RunResult r =
            run({.args = row.args, .stdinText = row.stdinText, .replies = row.replies, .tokens = kStored});
        EXPECT_EQ(r.exitCode, row.exit) << r.out << r.err;
        for (const std::string& secret : kSecrets) {
            EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << " on standard output:\n" << r.out;
            EXPECT_EQ(r.err.find(secret), std::string::npos) << secret << " on standard error:\n" << r.err;
        }
    }
}

// The shell sets umask 000 and then execs "$0" "$@", the command appended after the script. The
// program therefore inherits a mask that removes no bits, so a 0600 mode can only come from the
// program itself.
TEST_F(SecretsTest, FilesWithSecretsAreTheOwnersOnly) {
    // New files, under a file-creation mask that takes nothing away.
    const std::vector<std::string> openUmask = {"/bin/sh", "-c", "umask 000 && exec \"$0\" \"$@\""};
    // With no token file beforehand, the login has to create the file rather than rewrite one.
    RunResult r = run({.args = {"auth", "login", "-u", "kovaadmin", "-p", kGiven},
                       .replies = {{"AuthLoginWithPassword", kSession}},
                       .tokens = std::nullopt,
                       .runUnder = openUmask});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(tokenFileContent(), kIssued);
    EXPECT_EQ(fileMode(tokenFile()), 0600u);

    // create-batch writes the generated password into a new file in workDir. The listing below
    // expects exactly one entry there: the file this run wrote.
    r = run(
        {.args = {"user", "create-batch", "-u", "stu", "-c", "1"},
         .replies = {{"UserCreateInBatch", fake::Reply::ok(R"({"users":[{"username":"stu1","password":")" +
                                                           kGenerated + R"("}]})")}},
         .runUnder = openUmask});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<fs::path> batchFiles;
    for (const auto& entry : fs::directory_iterator(workDir())) batchFiles.push_back(entry.path());
    ASSERT_EQ(batchFiles.size(), 1u);
    EXPECT_EQ(fileMode(batchFiles.front()), 0600u);
    // The whole file is read through rdbuf. The check is only that the generated password is
    // present, not how the file is laid out.
    std::ifstream in(batchFiles.front());
    std::ostringstream content;
    content << in.rdbuf();
    EXPECT_NE(content.str().find(kGenerated), std::string::npos)
        << "the generated password belongs in the file";
}

// A save replaces whatever is at the token file's name with a file of mode
// 0600; a link there is replaced, and its target left as it was.
TEST_F(SecretsTest, SavedTokensAreTheOwnersOnlyWhateverWasThere) {
    // elsewhere is the target of the link case, outside the token file's own name.
    const fs::path elsewhere = home() / "elsewhere.json";
    // Parent directories are created because the token file's directory may not exist yet. The
    // mode is set to 0644 explicitly so it does not depend on the test's umask.
    const auto readableFile = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << kStored;
        fs::permissions(path, fs::perms(0644));
    };
    // A label and an action that puts something at the token file's path before the command runs.
    struct Place {
        std::string name;
        std::function<void()> make;
    };
    const std::vector<Place> places = {
        {"a 0644 file", [&] { readableFile(tokenFile()); }},
        {"a link to a 0644 file",
         [&] {
             // create_symlink takes the target first, so the token file's name becomes a link
             // pointing at elsewhere.
             readableFile(elsewhere);
             fs::create_symlink(elsewhere, tokenFile());
         }},
    };
    // Both commands save a fresh pair over whatever is at the token file's name.
    const std::vector<Row> signIns = {
        {"login",
         {"auth", "login", "-u", "kovaadmin", "-p", kGiven},
         "",
         {{"AuthLoginWithPassword", kSession}},
         0},
        {"refresh-token", {"auth", "refresh-token"}, "", {{"AuthRefreshToken", fake::Reply::ok(kIssued)}}, 0},
    };
    // Every pairing starts from nothing. Removing a link removes the link, not its target, and
    // removing a missing path returns false without throwing.
    for (const Place& place : places) {
        for (const Row& row : signIns) {
            SCOPED_TRACE(place.name + ", " + row.name);
            fs::remove(tokenFile());
            fs::remove(elsewhere);
            place.make();
            RunResult r = run({.args = row.args, .replies = row.replies, .tokens = kStored});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // symlink_status does not follow links. A link left in place fails here even if its
            // target was rewritten with the new pair.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tokenFile())));
            EXPECT_EQ(tokenFileContent(), kIssued);
            EXPECT_EQ(fileMode(tokenFile()), 0600u);
            // elsewhere exists only in the link case. There it must still hold kStored with mode
            // 0644, which shows the save did not write through the link.
            if (fs::exists(elsewhere)) {
                std::ifstream in(elsewhere);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kStored);
                EXPECT_EQ(fileMode(elsewhere), 0644u);
            }
        }
    }
}

// A token file that cannot be decoded is reported by what is wrong and
// where, never by what was read: the content is the session.
TEST_F(SecretsTest, CorruptTokenFilesAreNeverQuoted) {
    // access stops right after the access token's value. refresh continues to the end of the
    // refresh token's value, also without the closing quote. Every corrupt file below therefore
    // contains at least the stored access token, so quoting any of the content shows up as a
    // secret on standard error.
    const std::string access = R"({"access_token":")" + kStoredAccess;
    const std::string refresh = access + R"(","refresh_token":")" + kStoredRefresh;
    const std::vector<std::string> files = {
        access,                   // cut before the closing quote
        refresh + "}",            // the closing quote lost
        refresh + "\"",           // the closing brace lost
        access + "\x01\"}",       // a control character
        access + R"(\q"})",       // a bad escape
        kStored + kStoredAccess,  // something after the end
    };
    // Both commands read the token file before doing anything else.
    const std::vector<std::vector<std::string>> commands = {{"auth", "refresh-token"}, {"config"}};
    for (const std::string& file : files) {
        for (const auto& args : commands) {
            SCOPED_TRACE(file + " | " + args.front());
            RunResult r = run({.args = args, .tokens = file});
            // Each pairing must fail with nothing on standard output and name the decode failure.
            // It must also make no call at all, since the session could not be read.
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(" failed to unmarshal tokens: "), std::string::npos) << r.err;
            for (const std::string& secret : {kStoredAccess, kStoredRefresh}) {
                EXPECT_EQ(r.err.find(secret), std::string::npos) << secret << " on standard error:\n"
                                                                 << r.err;
            }
            EXPECT_TRUE(manager()->calls().empty());
        }
    }
}

}  // namespace
}  // namespace e2e
