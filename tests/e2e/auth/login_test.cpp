// auth login: password sign-in and the second-factor dialogue.
#include "cli_case.h"

namespace e2e {
namespace {

// Fixture with no members of its own; the cases here run through CliTest's runCase and read the
// token file through tokenFileContent.
class AuthLoginTest : public CliTest {};

// Arguments shared by the password sign-in cases; the username and password here must match those
// inside kLoginRequest, the body the first expected call carries.
const std::vector<std::string> kLogin = {"auth", "login", "-u", "kovaadmin", "-p", "K#tmo2Rq"};
// Expected body of the password call, device_info block included; if the device fields the CLI
// sends change, this text must change with them or every sign-in case fails on its first call.
constexpr const char* kLoginRequest = R"({
    "device_info": {"id": "kovaManagerCli12345", "name": "kovaManagerCli", "type": "cli", "os": "linux"},
    "username": "kovaadmin", "password": "K#tmo2Rq"})";
// Token pair the successful cases expect to find in the token file after sign-in, whether it
// arrived in the password reply or in the MFA reply.
constexpr const char* kNewTokens = R"({"access_token":"acc-2","refresh_token":"ref-2"})";
// Equals the access_token inside kThreeFactors' token object; requests made during the
// second-factor dialogue are expected to carry this temporary token and no saved session token.
constexpr const char* kTempToken = "tmp-1";
// Password reply offering all three factors; kThreeFactorMenu lists them as TOTP, email, SMS, so
// the choices 1, 2 and 3 map to them in that order.
constexpr const char* kThreeFactors = R"({"mfa_enabled": true, "token": {"access_token": "tmp-1"},
    "mfa_methods": {"totp": true, "email": "a@example.com", "phone": "+86 138 8888 8888"}})";
constexpr const char* kThreeFactorMenu =
    "Your account is protected by MFA. Please select a verification method:\n"
    "  1. Authenticator App (TOTP)\n"
    "  2. Email (a@example.com)\n"
    "  3. SMS (+86 138 8888 8888)\n";
// The upper bound 3 follows the number of factors offered in kThreeFactors.
constexpr const char* kChoicePrompt = "Enter your choice (1-3) or 'quit' to cancel: ";
constexpr const char* kCodePrompt = "Enter verification code (or 'quit' to cancel): ";
constexpr const char* kSuccess = "Successfully logged in as kovaadmin\n";

// The password call is expected with no access token attached, unlike tempCall below, which fills
// the third Call field.
Call loginCall() { return bareCall("AuthLoginWithPassword", kLoginRequest); }
// The third Call field is the token the request must carry; here it is always the temporary one.
Call tempCall(std::string method, std::string request) {
    return Call{std::move(method), std::move(request), kTempToken};
}
// Builds the compact MFA body by concatenation, e.g. mfaCall("MFA_METHOD_SMS", "111111") gives
// {"method":"MFA_METHOD_SMS","code":"111111"}, expected with tmp-1 attached.
Call mfaCall(const std::string& method, const std::string& code) {
    return tempCall("AuthLoginWithMfa", R"({"method":")" + method + R"(","code":")" + code + R"("})");
}

// A reply with neither MFA flag finishes at once: no stdin is read, and the pair nested under
// "token" in the reply becomes the whole token file, byte for byte.
TEST_F(AuthLoginTest, WithoutSecondFactorSavesTheReplyTokens) {
    // .tokens = std::nullopt starts this run without a saved session.
    runCase({.args = kLogin,
             .replies = {{"AuthLoginWithPassword",
                          fake::Reply::ok(R"({"token":)" + std::string(kNewTokens) + "}")}},
             .tokens = std::nullopt,
             .out = kSuccess,
             .calls = {{loginCall()}}});
    EXPECT_EQ(tokenFileContent(), kNewTokens);
}

// Every row must leave the earlier session untouched: the rows keep .tokens at its default, and
// after each run the file must still hold kSignedIn.
TEST_F(AuthLoginTest, FailuresKeepTheEarlierSession) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, fake::Reply>> replies;
        std::string stdinText;
        std::string out;
        std::string err;
    };
    // As the rows show, a listed mfa_methods without mfa_enabled or enforced_mfa is not a second
    // factor, so the missing token is an error; the missing temporary token is reported before any
    // menu even though stdin holds a choice; quit is matched in any case at both prompts; a last
    // line without a line feed ends as EOF instead of being taken; a lone phone factor with no
    // space in it cannot be split.
    const Row rows[] = {
        {"refused",
         {{"AuthLoginWithPassword",
           fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED, R"(desc = {"errorMsg":"wrong password"})")}},
         "",
         "",
         "login failed: wrong password"},
        {"no token without second factor",
         {{"AuthLoginWithPassword", fake::Reply::ok(R"({"mfa_methods":{"totp":true}})")}},
         "",
         "",
         "login succeeded but no token received"},
        {"no temporary token",
         {{"AuthLoginWithPassword",
           fake::Reply::ok(R"({"enforced_mfa":true,"token":{"refresh_token":"r"}})")}},
         "1\n",
         "",
         "temporary token not available for MFA verification"},
        {"quit in capitals at the choice",
         {{"AuthLoginWithPassword", fake::Reply::ok(kThreeFactors)}},
         "QUIT\n",
         std::string(kThreeFactorMenu) + kChoicePrompt,
         "login cancelled by user"},
        {"quit at the code",
         {{"AuthLoginWithPassword", fake::Reply::ok(kThreeFactors)}},
         "1\nQuit\n",
         std::string(kThreeFactorMenu) + kChoicePrompt + "Selected: Authenticator App (TOTP)\n" + kCodePrompt,
         "login cancelled by user"},
        {"input ends without a line feed",
         {{"AuthLoginWithPassword", fake::Reply::ok(kThreeFactors)}},
         "1",
         std::string(kThreeFactorMenu) + kChoicePrompt,
         "error reading input: EOF"},
        {"e-mail code not sent",
         {{"AuthLoginWithPassword", fake::Reply::ok(kThreeFactors)},
          {"AuthSendCodeToEmail", fake::Reply::error(grpc::StatusCode::INTERNAL, "mail server down")}},
         "2\n",
         std::string(kThreeFactorMenu) + kChoicePrompt +
             "Selected: Email (a@example.com)\nSending verification code to email: a@example.com\n",
         "failed to send verification code to email: mail server down"},
        {"phone text of one word",
         {{"AuthLoginWithPassword", fake::Reply::ok(R"({"mfa_enabled":true,"token":{"access_token":"t"},
                              "mfa_methods":{"phone":"+8613888888888"}})")}},
         "",
         "Your account is protected by MFA. Using SMS (+8613888888888) for verification.\n"
         "Sending verification code to phone: +8613888888888\n",
         "invalid phone number format: +8613888888888"},
    };
    for (const Row& row : rows) {
        // Names the failing row, since all rows run inside one test.
        SCOPED_TRACE(row.name);
        runCase({.args = kLogin,
                 .stdinText = row.stdinText,
                 .replies = row.replies,
                 .out = row.out,
                 .err = row.err});
        EXPECT_EQ(tokenFileContent(), kSignedIn);
    }
}

// With no mfa_methods in the reply the dialogue goes straight to TOTP without a menu, and the
// typed "  12 34  " is sent as "12 34": the outer blanks are trimmed, the inner one is kept.
TEST_F(AuthLoginTest, SecondFactorWithoutListedMethodsUsesTotp) {
    // Either flag asks for the second factor.
    for (const char* flag : {"mfa_enabled", "enforced_mfa"}) {
        SCOPED_TRACE(flag);
        runCase({.args = kLogin,
                 .stdinText = "  12 34  \n",
                 .replies = {{"AuthLoginWithPassword",
                              fake::Reply::ok(
                                  R"({")" + std::string(flag) +
                                  R"(":true,"token":{"access_token":"tmp-1","refresh_token":"tmp-r"}})")},
                             {"AuthLoginWithMfa", fake::Reply::ok(kNewTokens)}},
                 .tokens = std::nullopt,
                 .out = std::string("Your account is protected by MFA. Using Authenticator App (TOTP) for "
                                    "verification.\n") +
                        kCodePrompt + kSuccess,
                 .calls = {{loginCall(), mfaCall("MFA_METHOD_TOTP", "12 34")}}});
        // The pair from the MFA reply, not the temporary pair from the password reply, ends up in
        // the file.
        EXPECT_EQ(tokenFileContent(), kNewTokens);
    }
}

// Tracing stdin: 0 and 4 are out of range, while "email", -2 and the empty line are not accepted
// either, giving five "Invalid choice" lines; "2abc" is read as 2 and picks email. The code in the
// send reply is printed, one empty code line is refused, and 654321 goes out.
TEST_F(AuthLoginTest, ChoiceLoopTakesTheLeadingNumberOfAValidAnswer) {
    runCase({.args = kLogin,
             .stdinText = "0\n4\nemail\n-2\n\n2abc\n\n654321\n",
             .replies = {{"AuthLoginWithPassword", fake::Reply::ok(kThreeFactors)},
                         {"AuthSendCodeToEmail", fake::Reply::ok(R"({"code":"654321"})")},
                         {"AuthLoginWithMfa", fake::Reply::ok(kNewTokens)}},
             .out = std::string(kThreeFactorMenu) + kChoicePrompt +
                    "Invalid choice. Please enter a number between 1 and 3.\n" + kChoicePrompt +
                    "Invalid choice. Please enter a number between 1 and 3.\n" + kChoicePrompt +
                    "Invalid choice. Please enter a number between 1 and 3.\n" + kChoicePrompt +
                    "Invalid choice. Please enter a number between 1 and 3.\n" + kChoicePrompt +
                    "Invalid choice. Please enter a number between 1 and 3.\n" + kChoicePrompt +
                    "Selected: Email (a@example.com)\nSending verification code to email: a@example.com\n"
                    "Verification code has been sent to a@example.com\n"
                    "Verification code: 654321\n" +
                    kCodePrompt + "Verification code cannot be empty. Please try again.\n" + kCodePrompt +
                    kSuccess,
             .calls = {{loginCall(), tempCall("AuthSendCodeToEmail", R"({"email":"a@example.com"})"),
                        mfaCall("MFA_METHOD_EMAIL", "654321")}}});
    EXPECT_EQ(tokenFileContent(), kNewTokens);
}

// The SMS factor text "+86 138 8888 8888" is sent as country_code "86", without its plus, and
// number "13888888888", the remaining pieces joined. A refused code does not end the dialogue:
// errorMsg is shown, the prompt returns, and the two queued AuthLoginWithMfa replies answer the
// two tries.
TEST_F(AuthLoginTest, SmsSplitsThePhoneTextAndARejectedCodeMayBeRetyped) {
    runCase({.args = kLogin,
             .stdinText = "3\n111111\n222222\n",
             .replies = {{"AuthLoginWithPassword", fake::Reply::ok(kThreeFactors)},
                         {"AuthSendCodeToPhone", fake::Reply::ok()},
                         {"AuthLoginWithMfa", fake::Reply::error(grpc::StatusCode::INVALID_ARGUMENT,
                                                                 R"(desc = {"errorMsg":"code mismatch"})")},
                         {"AuthLoginWithMfa", fake::Reply::ok(kNewTokens)}},
             .out = std::string(kThreeFactorMenu) + kChoicePrompt +
                    "Selected: SMS (+86 138 8888 8888)\n"
                    "Sending verification code to phone: +86 138 8888 8888\n"
                    "Verification code has been sent to +86 138 8888 8888\n" +
                    kCodePrompt +
                    "MFA verification failed: code mismatch\n"
                    "Please try again or type 'quit' to cancel\n" +
                    kCodePrompt + kSuccess,
             .calls = {{loginCall(),
                        tempCall("AuthSendCodeToPhone", R"({"country_code":"86","number":"13888888888"})"),
                        mfaCall("MFA_METHOD_SMS", "111111"), mfaCall("MFA_METHOD_SMS", "222222")}}});
    EXPECT_EQ(tokenFileContent(), kNewTokens);
}

// With only one factor there is no menu, so the "9" on stdin is taken as the verification code
// itself; no code is printed because the send reply carries none.
TEST_F(AuthLoginTest, SingleEmailFactorIsUsedWithoutAQuestion) {
    runCase({.args = kLogin,
             .stdinText = "9\n",
             .replies = {{"AuthLoginWithPassword",
                          fake::Reply::ok(R"({"mfa_enabled":true,"token":{"access_token":"tmp-1"},
                                             "mfa_methods":{"email":"a@example.com"}})")},
                         {"AuthSendCodeToEmail", fake::Reply::ok()},
                         {"AuthLoginWithMfa", fake::Reply::ok(kNewTokens)}},
             .out = "Your account is protected by MFA. Using Email (a@example.com) for verification.\n"
                    "Sending verification code to email: a@example.com\n"
                    "Verification code has been sent to a@example.com\n" +
                    std::string(kCodePrompt) + kSuccess,
             .calls = {{loginCall(), tempCall("AuthSendCodeToEmail", R"({"email":"a@example.com"})"),
                        mfaCall("MFA_METHOD_EMAIL", "9")}}});
}

// With neither flag given, the error lists both missing flags, and the empty expected call list
// shows that no request is made.
TEST_F(AuthLoginTest, RequiresBothFlags) {
    runCase({.args = {"auth", "login"},
             .err = R"(required flag(s) "password", "username" not set)",
             .calls = {{}}});
}

}  // namespace
}  // namespace e2e
