// Standard input that ends at a prompt, closed or in the middle of a line:
// every prompt fails with the read error at once. A last line without its
// line feed is not an answer: nothing is sent for it and the earlier session
// stays. Words that no flag takes are refused before anything is sent.
#include "cli_case.h"

namespace e2e {
namespace {

// Adds nothing to CliTest: each test still gets its own temporary home and working directory from
// SetUp and TearDown.
class FaultInputTest : public CliTest {};

// Success with no body for the send-code calls, so the command goes straight on to its prompt.
const fake::Reply kCodeSent = fake::Reply::ok();
// Scripted for AuthLoginWithMfa so the first code is refused and the code prompt is shown again.
const fake::Reply kRejected = fake::Reply::error(grpc::StatusCode::INVALID_ARGUMENT, "wrong code");

// One interactive prompt and how to reach it; the test below runs each twice, with input ending
// right after `answered` and with `answered` followed by `answer` without its line feed.
struct Prompt {
    const char* name;
    std::vector<std::string> args;
    // Scripted Manager replies by method name, just those that the steps up to the prompt need.
    std::vector<std::pair<std::string, fake::Reply>> replies;
    std::string answered;  // complete lines that lead to the prompt
    std::string prompt;    // what standard output ends with
    std::string answer;    // a good answer, typed without its line feed
};

// The password is given with -p, so what comes next depends only on the login reply.
const std::vector<std::string> kLogin = {"auth", "login", "-u", "kovaadmin", "-p", "K#tmo2Rq"};
// Two second factors are offered, so login first asks for a choice in 1-2; answering "1" leads to
// the verification code prompt.
const fake::Reply kTwoFactors = fake::Reply::ok(R"({"mfa_enabled": true, "token": {"access_token": "tmp-1"},
    "mfa_methods": {"totp": true, "email": "a@example.com"}})");
const std::vector<std::string> kRetrieve = {"auth", "retrieve-pwd", "-e", "admin@example.com"};
// Starts with a line feed, so the ends_with check below also needs the blank line before the
// prompt.
const std::string kNewPassword = "\nEnter new password (or 'quit' to cancel): ";

// Entries named "after ..." put a refused answer in `answered`: for example "9\n" is out of range
// for the two algorithms listed, so the same prompt comes back and must fail on end of input too.
const std::vector<Prompt> kPrompts = {
    {"network create: encryption",
     {"network", "create", "-n", "ab", "-s", "10.0.0.0/8"},
     {{"ManagerListEncryptionAlgorithms", fake::Reply::ok(R"({"algorithm":["SM4","chacha20-poly1305"]})")}},
     "",
     "Enter index of encryption methods to choose from (or 'quit' to cancel): ",
     "2"},
    {"network create: encryption after a wrong index",
     {"network", "create", "-n", "ab", "-s", "10.0.0.0/8"},
     {{"ManagerListEncryptionAlgorithms", fake::Reply::ok(R"({"algorithm":["SM4","chacha20-poly1305"]})")}},
     "9\n",
     "Enter index of encryption methods to choose from (or 'quit' to cancel): ",
     "2"},
    {"login: second factor",
     kLogin,
     {{"AuthLoginWithPassword", kTwoFactors}},
     "",
     "Enter your choice (1-2) or 'quit' to cancel: ",
     "1"},
    {"login: second factor after a wrong choice",
     kLogin,
     {{"AuthLoginWithPassword", kTwoFactors}},
     "7\n",
     "Enter your choice (1-2) or 'quit' to cancel: ",
     "1"},
    {"login: code",
     kLogin,
     {{"AuthLoginWithPassword", kTwoFactors}},
     "1\n",
     "Enter verification code (or 'quit' to cancel): ",
     "123456"},
    {"login: code after an empty one",
     kLogin,
     {{"AuthLoginWithPassword", kTwoFactors}},
     "1\n\n",
     "Enter verification code (or 'quit' to cancel): ",
     "123456"},
    {"login: code after a rejected one",
     kLogin,
     {{"AuthLoginWithPassword", kTwoFactors}, {"AuthLoginWithMfa", kRejected}},
     "1\n000000\n",
     "Enter verification code (or 'quit' to cancel): ",
     "123456"},
    {"login-email-code",
     {"auth", "login-email-code", "-e", "a@example.com"},
     {{"AuthSendCodeToEmail", kCodeSent}},
     "",
     "Enter verification code: ",
     "123456"},
    {"login-phone-code",
     {"auth", "login-phone-code", "--country-code", "86", "--phone-number", "13888888888"},
     {{"AuthSendCodeToPhone", kCodeSent}},
     "",
     "Enter verification code: ",
     "123456"},
    {"retrieve-pwd: code",
     kRetrieve,
     {{"AuthSendCodeToEmail", kCodeSent}},
     "",
     "\nEnter verification code received in email (or 'quit' to cancel): ",
     "123456"},
    {"retrieve-pwd: code after an empty one",
     kRetrieve,
     {{"AuthSendCodeToEmail", kCodeSent}},
     "\n",
     "\nEnter verification code received in email (or 'quit' to cancel): ",
     "123456"},
    {"retrieve-pwd: password",
     kRetrieve,
     {{"AuthSendCodeToEmail", kCodeSent}},
     "123456\n",
     kNewPassword,
     "Good#Pass1"},
    {"retrieve-pwd: password after a weak one",
     kRetrieve,
     {{"AuthSendCodeToEmail", kCodeSent}},
     "123456\nweak\n",
     kNewPassword,
     "Good#Pass1"},
    {"bind-email",
     {"auth", "bind-email", "-u", "bob", "-e", "b@example.com"},
     {{"AuthSendCodeToEmail", kCodeSent}},
     "",
     "\nPlease enter the verification code from your email: ",
     "123456"},
    {"bind-phone",
     {"auth", "bind-phone", "-u", "bob", "--country-code", "86", "--phone-number", "1"},
     {{"AuthSendCodeToPhone", kCodeSent}},
     "",
     "\nPlease enter the verification code from your phone: ",
     "123456"},
    {"bind-totp",
     {"auth", "bind-totp", "-u", "bob"},
     {{"AuthGenerateTotpQrCode", fake::Reply::ok(R"({"secret":"JBSWY3DPEHPK3PXP"})")}},
     "",
     "\nPlease scan the QR code with your authenticator app, then enter the verification code: ",
     "123456"},
};

TEST_F(FaultInputTest, InputEndingAtAPromptIsAReadError) {
    for (const Prompt& p : kPrompts) {
        size_t callsBeforeThePrompt = 0;
        // Empty first: that pass records the call count, which the pass with the unfinished answer
        // must then match.
        for (const std::string& unfinished : {std::string(), p.answer}) {
            SCOPED_TRACE(std::string(p.name) +
                         (unfinished.empty() ? ", input closed" : ", no final line feed"));
            // For "login: code" the second pass sends "1\n123456" with no final line feed.
            RunResult r = run({.args = p.args, .stdinText = p.answered + unfinished, .replies = p.replies});
            EXPECT_FALSE(r.hung);
            EXPECT_EQ(r.exitCode, 1);
            // Nothing may follow the prompt, so the typed answer was not acted on or echoed into a
            // message.
            EXPECT_TRUE(r.out.ends_with(p.prompt)) << r.out;
            EXPECT_TRUE(isErrorLine(r.err, "error reading input: EOF"));
            // The stored session is unchanged, so no flow replaced it on the way to the error.
            EXPECT_EQ(tokenFileContent(), kSignedIn);
            // The unfinished answer went nowhere.
            const size_t calls = manager()->calls().size();
            // run makes a new FakeManager each time, so this counts only the calls of this run
            // that led up to the prompt.
            if (unfinished.empty()) callsBeforeThePrompt = calls;
            // On the first pass this compares the count with itself; on the second it proves that,
            // for example, no AuthLoginWithMfa went out for "123456".
            EXPECT_EQ(calls, callsBeforeThePrompt);
        }
    }
}

// The password read by --password-stdin is checked like -p and reported under the -p flag name; an
// empty calls vector demands that no call was made at all.
TEST_F(FaultInputTest, FlagValuesThatAreNotUtf8AreRefusedBeforeAnyCall) {
    // A password's bytes never show in the message.
    runCases({
        {"username",
         {.args = {"user", "info", "-u", "\xff\xfe"},
          .err = R"(invalid argument for "-u, --username" flag: not valid UTF-8)",
          .calls = std::vector<Call>{}}},
        {"password",
         {.args = {"auth", "login", "-u", "kovaadmin", "--password=S3cret\xff"},
          .err = R"(invalid argument for "-p, --password" flag: not valid UTF-8)",
          .calls = std::vector<Call>{}}},
        {"password from standard input",
         {.args = {"auth", "login", "-u", "kovaadmin", "--password-stdin"},
          .stdinText = "S3cret\xc3\n",
          .err = R"(invalid argument for "-p, --password" flag: not valid UTF-8)",
          .calls = std::vector<Call>{}}},
    });
    // The last run left the stored session as it was written.
    EXPECT_EQ(tokenFileContent(), kSignedIn);
}

// A word that no flag takes is refused before anything is read or sent:
// dropping it would run a different command than the one typed.
TEST_F(FaultInputTest, LeftOverWordsAreRefusedBeforeAnyCall) {
    // UserDelete and UserCreate get replies, so if the extra word were dropped and the command
    // went on, its call would be recorded and fail the empty calls list.
    const auto refused = [](std::vector<std::string> args, const std::string& word,
                            const std::string& command) {
        return Case{.args = std::move(args),
                    .replies = {{"UserDelete", fake::Reply::ok()}, {"UserCreate", fake::Reply::ok()}},
                    .err = "unknown command \"" + word + "\" for \"kovacli " + command + "\"",
                    .calls = std::vector<Call>{}};
    };
    // "-u" after "--" is a plain word, not a flag, and is refused like any other; the last case
    // shows that --enforced-mfa=false is taken and the command runs.
    runCases({
        {"a second user to delete",
         refused({"user", "delete", "-u", "dave", "carol"}, "carol", "user delete")},
        {"before the flags", refused({"user", "delete", "carol", "-u", "dave"}, "carol", "user delete")},
        {"after --", refused({"user", "delete", "-u", "dave", "--", "-u"}, "-u", "user delete")},
        // A boolean flag takes a value only with "=".
        {"--enforced-mfa false",
         refused({"user", "create", "-u", "erin", "-p", "Passw0rd!", "--enforced-mfa", "false"}, "false",
                 "user create")},
        {"a secret from standard input is not read",
         {.args = {"auth", "login", "-u", "kovaadmin", "--password-stdin", "now"},
          .stdinText = "K#tmo2Rq\n",
          .err = "unknown command \"now\" for \"kovacli auth login\"",
          .calls = std::vector<Call>{}}},
        {"a command without a Manager call",
         {.args = {"version", "extra"}, .err = "unknown command \"extra\" for \"kovacli version\""}},
        {"the value form is taken",
         {.args = {"user", "create", "-u", "erin", "-p", "Passw0rd!", "--enforced-mfa=false"},
          .replies = {{"UserCreate", fake::Reply::ok()}},
          .out = "Successfully created user named 'erin'\n",
          .calls = {{authCall("UserCreate", R"({"username":"erin","password":"Passw0rd!",
                                                "account_type":"regularUser","device_limit":3})")}}}},
    });
    // The last run left the stored session as it was written.
    EXPECT_EQ(tokenFileContent(), kSignedIn);
}

}  // namespace
}  // namespace e2e
