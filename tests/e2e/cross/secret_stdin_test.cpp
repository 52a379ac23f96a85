// Secrets read from standard input instead of the command line: each -stdin
// flag stands in for its flag, with the same checks, and never echoes.
#include <functional>

#include "cli_case.h"

namespace e2e {
namespace {

class SecretStdinTest : public CliTest {};

// Ten characters that pass the length rule and hold no quote or backslash, so the secret can be
// spliced unescaped into the expected request JSON and searched for in the output.
constexpr const char* kSecret = "Secr3t#pw1";

// One command with one secret that may come from standard input.
struct SecretCommand {
    // Labels the command in failure traces.
    std::string name;
    std::vector<std::string> args;  // everything but the secret
    std::string flag;               // "password": --password and --password-stdin
    std::string what;               // how messages name the secret
    // Replies for a successful run; TheSecretNeverShows copies them and swaps in a refusal for
    // failingMethod.
    std::vector<std::pair<std::string, fake::Reply>> replies;
    std::string out;
    // Builds the expected requests from the secret, so one row serves both kSecret and the 64 KiB
    // line.
    std::function<std::vector<Call>(const std::string& secret)> calls;
    std::string failingMethod;  // refused in the failure case
    std::string failure;        // that case's message

    // Appends "--<flag>-stdin" after the other arguments; flag "new-pwd" gives "--new-pwd-stdin".
    std::vector<std::string> withStdinFlag() const {
        std::vector<std::string> words = args;
        words.push_back("--" + flag + "-stdin");
        return words;
    }
};

// One byte more than a line may hold.
const std::string kOverlongLine = std::string(64 * 1024 + 1, 'x') + "\n";

// Answer to AdminUserInfo: modify-password sends this username in its request and names it in its
// success message.
const fake::Reply kAdmin = fake::Reply::ok(R"({"username":"kovaadmin"})");

// Commands that read two secrets appear once per secret, with the other secret passed by its own
// flag. Each secret is pasted into the expected JSON without escaping.
std::vector<SecretCommand> secretCommands() {
    return {
        {"auth login",
         {"auth", "login", "-u", "kovaadmin"},
         "password",
         "password",
         {{"AuthLoginWithPassword",
           fake::Reply::ok(R"({"token":{"access_token":"acc-2","refresh_token":"ref-2"}})")}},
         "Successfully logged in as kovaadmin\n",
         [](const std::string& secret) {
             // Login's request carries fixed device fields beside the username and the secret.
             return std::vector<Call>{bareCall("AuthLoginWithPassword", R"({
                 "device_info": {"id": "kovaManagerCli12345", "name": "kovaManagerCli", "type": "cli", "os": "linux"},
                 "username": "kovaadmin", "password": ")" + secret + R"("})")};
         },
         "AuthLoginWithPassword",
         "login failed: wrong password"},
        {"user create",
         {"user", "create", "-u", "alice"},
         "password",
         "password",
         {{"UserCreate", fake::Reply::ok()}},
         "Successfully created user named 'alice'\n",
         [](const std::string& secret) {
             return std::vector<Call>{
                 authCall("UserCreate", R"({"username":"alice","password":")" + secret + R"(",
                                                  "account_type":"regularUser","device_limit":3})")};
         },
         "UserCreate",
         "user creation failed: wrong password"},
        {"user reset-pwd",
         {"user", "reset-pwd", "-u", "bob"},
         "new-pwd",
         "new password",
         {{"UserResetPassword", fake::Reply::ok()}},
         "Successfully reset password for user bob\n",
         [](const std::string& secret) {
             return std::vector<Call>{
                 authCall("UserResetPassword", R"({"username":"bob","new_password":")" + secret + R"("})")};
         },
         "UserResetPassword",
         "reset password failed: wrong password"},
        {"auth modify-password",
         {"auth", "modify-password", "-o", "Old#pass1"},
         "new-password",
         "new password",
         {{"AdminUserInfo", kAdmin}, {"AuthModifyPassword", fake::Reply::ok()}},
         "Successfully modified password for user kovaadmin\n",
         [](const std::string& secret) {
             // The AdminUserInfo call comes first, and its reply supplies the username in the
             // password change.
             return std::vector<Call>{authCall("AdminUserInfo"),
                                      authCall("AuthModifyPassword", R"({"username":"kovaadmin",
                                          "old_password":"Old#pass1","new_password":")" +
                                                                         secret + R"("})")};
         },
         "AuthModifyPassword",
         "modify password failed: wrong password"},
        {"auth modify-password (old password)",
         {"auth", "modify-password", "-n", "N3w#pass1"},
         "old-password",
         "old password",
         {{"AdminUserInfo", kAdmin}, {"AuthModifyPassword", fake::Reply::ok()}},
         "Successfully modified password for user kovaadmin\n",
         [](const std::string& secret) {
             return std::vector<Call>{authCall("AdminUserInfo"),
                                      authCall("AuthModifyPassword", R"({"username":"kovaadmin",
                                          "old_password":")" + secret + R"(","new_password":"N3w#pass1"})")};
         },
         "AuthModifyPassword",
         "modify password failed: wrong password"},
        {"auth set-new-password (password)",
         {"auth", "set-new-password", "--access-token", "tmp-9"},
         "new-password",
         "new password",
         {{"AuthSetNewPassword", fake::Reply::ok()}},
         "Successfully set new password\n",
         [](const std::string& secret) {
             return std::vector<Call>{bareCall(
                 "AuthSetNewPassword", R"({"access_token":"tmp-9","new_password":")" + secret + R"("})")};
         },
         "AuthSetNewPassword",
         "failed to set new password: wrong password"},
        {"auth set-new-password (token)",
         {"auth", "set-new-password", "-p", "N3w#pass1"},
         "access-token",
         "access token",
         {{"AuthSetNewPassword", fake::Reply::ok()}},
         "Successfully set new password\n",
         [](const std::string& secret) {
             return std::vector<Call>{bareCall(
                 "AuthSetNewPassword", R"({"access_token":")" + secret + R"(","new_password":"N3w#pass1"})")};
         },
         "AuthSetNewPassword",
         "failed to set new password: wrong password"},
    };
}

// Each input must yield exactly kSecret: "\n" and "\r\n" are stripped, and "next line" is not read
// into the secret.
TEST_F(SecretStdinTest, TheLineStandsInForTheFlag) {
    // The line ending goes; a last line without one still counts; later
    // lines are left alone.
    const std::string inputs[] = {std::string(kSecret) + "\n", std::string(kSecret) + "\r\n", kSecret,
                                  std::string(kSecret) + "\nnext line\n"};
    for (const SecretCommand& command : secretCommands()) {
        for (const std::string& input : inputs) {
            // PrintToString shows "\r" and "\n" escaped, so the failing input stays readable in
            // the trace.
            SCOPED_TRACE(command.name + " reading " + ::testing::PrintToString(input));
            // The secret's own flag is required: the stdin form satisfies it.
            runCase({.args = command.withStdinFlag(),
                     .stdinText = input,
                     .replies = command.replies,
                     .out = command.out,
                     .calls = command.calls(kSecret)});
        }
    }
}

// Each bad input must stop the command before it makes any call.
TEST_F(SecretStdinTest, BadInputAndBothFormsAreRefusedBeforeAnyCall) {
    for (const SecretCommand& command : secretCommands()) {
        SCOPED_TRACE(command.name);
        const std::string stdinFlag = "--" + command.flag + "-stdin";
        // With no input at all, standard input ends before the first line.
        runCase({.args = command.withStdinFlag(),
                 .err = stdinFlag + ": standard input ended before the " + command.what,
                 .calls = std::vector<Call>{}});
        // A line holding only its ending is empty once the ending is removed.
        for (const char* empty : {"\n", "\r\n"}) {
            runCase({.args = command.withStdinFlag(),
                     .stdinText = empty,
                     .err = stdinFlag + ": the " + command.what + " read from standard input is empty",
                     .calls = std::vector<Call>{}});
        }
        // A line is read only so far: endless input cannot fill the memory.
        runCase(
            {.args = command.withStdinFlag(),
             .stdinText = kOverlongLine,
             .err = stdinFlag + ": the " + command.what + " read from standard input is longer than 64 KiB",
             .calls = std::vector<Call>{}});
        // The flag is passed too, so the command is refused even though the stdin line alone would
        // be valid.
        std::vector<std::string> both = command.withStdinFlag();
        both.insert(both.end(), {"--" + command.flag, kSecret});
        runCase({.args = both,
                 .stdinText = std::string(kSecret) + "\n",
                 .err = "--" + command.flag + " and " + stdinFlag + " cannot be used together",
                 .calls = std::vector<Call>{}});
    }
}

// A 4-character line "Ab1#" gets the same length message the flag would give; modify-password
// names it "new password".
TEST_F(SecretStdinTest, PasswordRulesApplyAsToTheFlag) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"user", "create", "-u", "alice", "--password-stdin"},
         "password must be 8-128 characters, got 4 characters"},
        {{"user", "reset-pwd", "-u", "bob", "--new-pwd-stdin"},
         "password must be 8-128 characters, got 4 characters"},
        {{"auth", "modify-password", "-o", "Old#pass1", "--new-password-stdin"},
         "new password must be 8-128 characters, got 4 characters"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.err);
        runCase({.args = row.args, .stdinText = "Ab1#\n", .err = row.err, .calls = std::vector<Call>{}});
    }
    // The other required flags are still checked.
    runCase({.args = {"auth", "login", "--password-stdin"},
             .stdinText = std::string(kSecret) + "\n",
             .err = R"(required flag(s) "username" not set)",
             .calls = std::vector<Call>{}});
}

// Each command fails at the call that carries the secret, and neither stream may contain it.
TEST_F(SecretStdinTest, TheSecretNeverShows) {
    // The refusal's "wrong password" comes from errorMsg in the status detail and ends each
    // command's failure message.
    const fake::Reply refusal =
        fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED, R"(desc = {"errorMsg":"wrong password"})");
    for (const SecretCommand& command : secretCommands()) {
        SCOPED_TRACE(command.name);
        std::vector<std::pair<std::string, fake::Reply>> replies = command.replies;
        // Only the call carrying the secret is refused; AdminUserInfo before it still answers, so
        // the run reaches the secret.
        for (auto& [method, reply] : replies) {
            if (method == command.failingMethod) reply = refusal;
        }
        const RunResult r = run(
            {.args = command.withStdinFlag(), .stdinText = std::string(kSecret) + "\n", .replies = replies});
        EXPECT_TRUE(isErrorLine(r.err, command.failure));
        EXPECT_EQ(r.out.find(kSecret), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(kSecret), std::string::npos) << r.err;
    }
}

// The MFA code is the line after the password, so reading the secret must leave "123456" for the
// prompt.
TEST_F(SecretStdinTest, LoginDialogueReadsTheLinesAfterThePassword) {
    // No tokens are saved at the start, and the MFA call sends tmp-1 from the first reply.
    runCase(
        {.args = {"auth", "login", "-u", "kovaadmin", "--password-stdin"},
         .stdinText = std::string(kSecret) + "\n123456\n",
         .replies = {{"AuthLoginWithPassword",
                      fake::Reply::ok(R"({"mfa_enabled":true,"token":{"access_token":"tmp-1"}})")},
                     {"AuthLoginWithMfa",
                      fake::Reply::ok(R"({"access_token":"acc-2","refresh_token":"ref-2"})")}},
         .tokens = std::nullopt,
         .out = "Your account is protected by MFA. Using Authenticator App (TOTP) for verification.\n"
                "Enter verification code (or 'quit' to cancel): Successfully logged in as kovaadmin\n",
         .calls = {{secretCommands()[0].calls(kSecret)[0],
                    Call{"AuthLoginWithMfa", R"({"method":"MFA_METHOD_TOTP","code":"123456"})", "tmp-1"}}}});
    // The saved tokens are the MFA reply's, not the temporary tmp-1.
    EXPECT_EQ(tokenFileContent(), R"({"access_token":"acc-2","refresh_token":"ref-2"})");
}

// The answers after the password are bounded like it; a password of 64 KiB
// is still a line.
TEST_F(SecretStdinTest, LinesAreBoundedAt64KiB) {
    const std::vector<std::string> login = {"auth", "login", "-u", "kovaadmin", "--password-stdin"};
    // The overlong second line is refused at the MFA prompt: the prompt is already on stdout when
    // the error comes.
    runCase({.args = login,
             .stdinText = std::string(kSecret) + "\n" + kOverlongLine,
             .replies = {{"AuthLoginWithPassword",
                          fake::Reply::ok(R"({"mfa_enabled":true,"token":{"access_token":"tmp-1"}})")}},
             .out = "Your account is protected by MFA. Using Authenticator App (TOTP) for verification.\n"
                    "Enter verification code (or 'quit' to cancel): ",
             .err = "error reading input: line longer than 64 KiB"});
    // 65536 characters, one fewer than kOverlongLine holds before its newline: the limit counts
    // the text without its ending, so this line is accepted and sent whole.
    const std::string longest(64 * 1024, 'x');
    runCase({.args = login,
             .stdinText = longest + "\n",
             .replies = {{"AuthLoginWithPassword", fake::Reply::ok(R"({"token":{"access_token":"acc-2"}})")}},
             .out = "Successfully logged in as kovaadmin\n",
             .calls = secretCommands()[0].calls(longest)});
}

// Each row reads two secrets through stdin flags and is run with the flags in both orders.
TEST_F(SecretStdinTest, TwoSecretsAreReadInAFixedOrder) {
    // The order of the lines is the command's, whatever the order of the flags.
    const struct {
        std::string name;
        std::vector<std::string> args;
        std::string firstFlag, secondFlag;
        std::string firstLine;
        std::vector<std::pair<std::string, fake::Reply>> replies;
        std::string out;
        std::vector<Call> calls;
    } rows[] = {
        {"set-new-password: the token, then the new password",
         {"auth", "set-new-password"},
         "--access-token-stdin",
         "--new-password-stdin",
         "tmp-9",
         {{"AuthSetNewPassword", fake::Reply::ok()}},
         "Successfully set new password\n",
         {bareCall("AuthSetNewPassword",
                   R"({"access_token":"tmp-9","new_password":")" + std::string(kSecret) + R"("})")}},
        {"modify-password: the old password, then the new one",
         {"auth", "modify-password"},
         "--old-password-stdin",
         "--new-password-stdin",
         "Old#pass1",
         {{"AdminUserInfo", kAdmin}, {"AuthModifyPassword", fake::Reply::ok()}},
         "Successfully modified password for user kovaadmin\n",
         {authCall("AdminUserInfo"),
          authCall("AuthModifyPassword", R"({"username":"kovaadmin","old_password":"Old#pass1",
              "new_password":")" + std::string(kSecret) +
                                             R"("})")}},
    };
    for (const auto& row : rows) {
        for (const bool firstFlagFirst : {true, false}) {
            SCOPED_TRACE(row.name + (firstFlagFirst ? "" : ", flags swapped"));
            std::vector<std::string> args = row.args;
            args.push_back(firstFlagFirst ? row.firstFlag : row.secondFlag);
            args.push_back(firstFlagFirst ? row.secondFlag : row.firstFlag);
            // The first line is the row's first secret, the second kSecret; swapping the flags
            // must not swap which line fills which.
            runCase({.args = args,
                     .stdinText = row.firstLine + "\n" + kSecret + "\n",
                     .replies = row.replies,
                     .out = row.out,
                     .calls = row.calls});
            // With only one line the second flag reports that input ended; in both rows the second
            // secret is the new password, so the message is the same.
            runCase({.args = args,
                     .stdinText = row.firstLine + "\n",
                     .err = row.secondFlag + ": standard input ended before the new password",
                     .calls = std::vector<Call>{}});
        }
    }
}

// The help must say which line comes first when both stdin flags are given.
TEST_F(SecretStdinTest, ModifyPasswordHelpSaysWhichLineIsWhich) {
    const RunResult r = run({.args = {"auth", "modify-password", "--help"}});
    EXPECT_EQ(r.exitCode, 0);
    for (
        const char* usage :
        {"Read the old password from standard input (one line) instead of --old-password\n",
         "Read the new password from standard input (one line) instead of --new-password; its line follows the "
         "old password's when --old-password-stdin is given too\n"}) {
        // Each usage text must appear whole, ending with its newline.
        EXPECT_NE(r.out.find(usage), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace e2e
