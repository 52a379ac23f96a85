// Code sign-ins, sign-out, token refresh, password changes and code sending.
#include "cli_case.h"

namespace e2e {
namespace {

// Fixture with no members of its own; the cases share CliTest's runCase, run and tokenFileContent.
class AuthSessionTest : public CliTest {};

// Device block spliced verbatim between braces with the other fields of the code sign-in bodies
// below, so it must stay a bare key-value text without its own braces.
constexpr const char* kDevice =
    R"("device_info": {"id": "kovaManagerCli12345", "name": "kovaManagerCli", "type": "cli", "os": "linux"})";
constexpr const char* kNewTokens = R"({"access_token":"acc-2","refresh_token":"ref-2"})";
// Reply shape of the code sign-ins: the pair nested under token, which is what the file ends up
// holding.
const std::string kSignInReply = std::string(R"({"token":)") + kNewTokens + "}";

// Builds a manager refusal whose desc JSON carries errorMsg; the CLI is expected to show only that
// reason, e.g. failure("code expired") on a sign-in gives "login failed: code expired".
fake::Reply failure(const std::string& reason) {
    return fake::Reply::error(grpc::StatusCode::FAILED_PRECONDITION,
                              R"(desc = {"errorMsg":")" + reason + R"("})");
}

// Help is printed with the manager down and exits 0, so listing the commands needs no connection.
TEST_F(AuthSessionTest, AuthGroupOffersEveryCommand) {
    // The names are in alphabetical order because the whole listing is searched for as one block,
    // so the order here must match the printed order.
    const std::pair<std::string, std::string> commands[] = {
        {"bind-email", "Bind email to user account"},
        {"bind-phone", "Bind phone to user account"},
        {"bind-totp", "Bind TOTP authenticator to user account"},
        {"list-login-methods", "List supported login methods"},
        {"list-phone-countries", "List supported phone countries"},
        {"login", "Login to the system"},
        {"login-email-code", "Login using email and verification code"},
        {"login-phone-code", "Login using phone and verification code"},
        {"logout", "Log out of the system"},
        {"mfa-disable", "Disable MFA for user account"},
        {"mfa-enable", "Enable MFA for user account"},
        {"modify-password", "Modify current user password"},
        {"refresh-token", "Refresh access token"},
        {"retrieve-pwd", "Retrieve (reset) admin password"},
        {"send-code-email", "Send verification code to email"},
        {"send-code-phone", "Send verification code to phone"},
        {"set-new-password", "Set new password using temporary access token"},
        {"totp-qrcode", "Generate TOTP QR code for authenticator app"},
        {"unbind-email", "Unbind email from user account"},
        {"unbind-phone", "Unbind phone from user account"},
        {"unbind-totp", "Unbind TOTP authenticator from user account"},
    };
    std::string listing = "Available Commands:\n";
    for (const auto& [name, shortText] : commands) {
        // Each name is padded to 20 columns, then one space and the short text: "login" gets 15
        // pad spaces, while "list-phone-countries", exactly 20 long, gets none.
        listing += "  " + name + std::string(20 - name.size(), ' ') + " " + shortText + "\n";
    }
    RunResult r = run({.args = {"auth", "--help"}, .managerDown = true});
    EXPECT_EQ(r.exitCode, 0);
    // find rather than equality, since the help output holds more than the command table.
    EXPECT_NE(r.out.find(listing), std::string::npos) << r.out;
}

// --- code sign-ins ------------------------------------------------------

TEST_F(AuthSessionTest, EmailCodeSignIn) {
    // Expected sign-in body of the first run; the typed "  4321 " is trimmed before it goes into
    // email_code, and because the send reply carried a code, that code is printed before the
    // prompt.
    const std::string login =
        std::string("{") + kDevice + R"(, "email": "a@example.com", "email_code": "4321"})";
    // Without --code: the code is sent, shown and asked for.
    runCase(
        {.args = {"auth", "login-email-code", "-e", "a@example.com"},
         .stdinText = "  4321 \n",
         .replies = {{"AuthSendCodeToEmail", fake::Reply::ok(R"({"code":"4321"})")},
                     {"AuthLoginWithEmailCode", fake::Reply::ok(kSignInReply)}},
         .tokens = std::nullopt,
         .out =
             "Sending verification code to email: a@example.com\nVerification code has been sent to a@example.com\n"
             "Verification code: 4321\n"
             "Enter verification code: Successfully logged in with email: a@example.com\n",
         .calls = {{bareCall("AuthSendCodeToEmail", R"({"email":"a@example.com"})"),
                    bareCall("AuthLoginWithEmailCode", login)}}});
    // The first run starts without a saved session and leaves the reply's pair in the file.
    EXPECT_EQ(tokenFileContent(), kNewTokens);

    // With --code: nothing is sent, nothing asked, and the code goes out as typed.
    runCase({.args = {"auth", "login-email-code", "--email", "a@example.com", "-c", " 4321 "},
             .replies = {{"AuthLoginWithEmailCode", fake::Reply::ok(kSignInReply)}},
             .out = "Successfully logged in with email: a@example.com\n",
             .calls = {{bareCall(
                 "AuthLoginWithEmailCode",
                 std::string("{") + kDevice + R"(, "email": "a@example.com", "email_code": " 4321 "})")}}});
    // This run starts from the default saved session, which the new pair overwrites.
    EXPECT_EQ(tokenFileContent(), kNewTokens);
}

// Unlike the SMS factor of auth login, the country code and number go out as given: "+86" keeps
// its plus in both the send request and the sign-in request.
TEST_F(AuthSessionTest, PhoneCodeSignInKeepsThePlusOfTheCountryCode) {
    const std::string phone = R"("phone": {"country_code": "+86", "number": "13888888888"})";
    runCase({.args = {"auth", "login-phone-code", "--country-code", "+86", "--phone-number", "13888888888"},
             .stdinText = "777\n",
             .replies = {{"AuthSendCodeToPhone", fake::Reply::ok()},
                         {"AuthLoginWithPhoneCode", fake::Reply::ok(kSignInReply)}},
             .out = "Sending verification code to phone: +86 13888888888\n"
                    "Verification code has been sent to +86 13888888888\n"
                    "Enter verification code: Successfully logged in with phone: +86 13888888888\n",
             .calls = {{bareCall("AuthSendCodeToPhone", R"({"country_code":"+86","number":"13888888888"})"),
                        bareCall("AuthLoginWithPhoneCode",
                                 std::string("{") + kDevice + ", " + phone + R"(, "phone_code": "777"})")}}});
    EXPECT_EQ(tokenFileContent(), kNewTokens);

    // With --code nothing is sent first and no stdin is read; the success line joins country code
    // and number with one space, giving "86 1".
    runCase(
        {.args = {"auth", "login-phone-code", "--country-code", "86", "--phone-number", "1", "--code", "9"},
         .replies = {{"AuthLoginWithPhoneCode", fake::Reply::ok(kSignInReply)}},
         .out = "Successfully logged in with phone: 86 1\n",
         .calls = {
             {bareCall("AuthLoginWithPhoneCode",
                       std::string("{") + kDevice +
                           R"(, "phone": {"country_code": "86", "number": "1"}, "phone_code": "9"})")}}});
}

// The rows cover an empty code line, a code with no line feed, a refused send, a refused sign-in
// and ok replies without a token, for email and phone; none may change the saved session.
TEST_F(AuthSessionTest, CodeSignInFailuresKeepTheEarlierSession) {
    const std::vector<std::string> email = {"auth", "login-email-code", "-e", "a@example.com"};
    const std::vector<std::string> phone = {"auth", "login-phone-code", "--country-code",
                                            "86",   "--phone-number",   "1"};
    const std::string emailSent =
        "Sending verification code to email: a@example.com\nVerification code has been sent to a@example.com\n"
        "Enter verification code: ";
    // A refused send stops before any prompt, so its expected stdout ends after the first line;
    // with -c given the send step is skipped entirely.
    const DialogueRow rows[] = {
        {email,
         "\n",
         {{"AuthSendCodeToEmail", fake::Reply::ok()}},
         emailSent,
         "verification code cannot be empty"},
        {email, "12", {{"AuthSendCodeToEmail", fake::Reply::ok()}}, emailSent, "error reading input: EOF"},
        {email,
         "",
         {{"AuthSendCodeToEmail", failure("unknown address")}},
         "Sending verification code to email: a@example.com\n",
         "failed to send verification code: unknown address"},
        {email,
         "12\n",
         {{"AuthSendCodeToEmail", fake::Reply::ok()}, {"AuthLoginWithEmailCode", failure("code expired")}},
         emailSent,
         "login failed: code expired"},
        {email,
         "12\n",
         {{"AuthSendCodeToEmail", fake::Reply::ok()},
          {"AuthLoginWithEmailCode", fake::Reply::ok(R"({"mfa_enabled":true})")}},
         emailSent,
         "login succeeded but no token received"},
        {phone,
         "",
         {{"AuthSendCodeToPhone", failure("no SMS gateway")}},
         "Sending verification code to phone: 86 1\n",
         "failed to send verification code: no SMS gateway"},
        {phone,
         "\n",
         {{"AuthSendCodeToPhone", fake::Reply::ok()}},
         "Sending verification code to phone: 86 1\nVerification code has been sent to 86 1\n"
         "Enter verification code: ",
         "verification code cannot be empty"},
        {{"auth", "login-phone-code", "--country-code", "86", "--phone-number", "1", "-c", "5"},
         "",
         {{"AuthLoginWithPhoneCode", fake::Reply::ok()}},
         "",
         "login succeeded but no token received"},
    };
    for (const DialogueRow& row : rows) {
        // Labels each run by its expected error text.
        SCOPED_TRACE(row.err);
        runCase(row.toCase());
        EXPECT_EQ(tokenFileContent(), kSignedIn);
    }
}

// --- session --------------------------------------------------------------

TEST_F(AuthSessionTest, LogoutRemovesTheFileOnlyWhenTheManagerAccepts) {
    // On acceptance the token file is deleted; the request is built with authCall, in contrast
    // with the bare calls elsewhere.
    runCase({.args = {"auth", "logout"},
             .replies = {{"AuthLogout", fake::Reply::ok()}},
             .out = "Successfully logged out\n",
             .calls = {{authCall("AuthLogout")}}});
    EXPECT_EQ(tokenFileContent(), std::nullopt);

    // This refusal is FAILED_PRECONDITION, not an expiry: the error has no suffix about a removed
    // session, and the file stays.
    runCase({.args = {"auth", "logout"},
             .replies = {{"AuthLogout", failure("session unknown")}},
             .err = "logout failed: session unknown"});
    EXPECT_EQ(tokenFileContent(), kSignedIn);
}

// A refused access token cannot end the session, but the refresh token may
// still open it: logout renews the pair and signs out with the new one.
// Where that fails too, the session is at least forgotten here.
TEST_F(AuthSessionTest, LogoutWithAnExpiredAccessToken) {
    // Expiry comes as UNAUTHENTICATED with errorReason; the expected messages quote errorReason,
    // not the errorMsg "unauthenticated".
    const auto unauthenticated = [](const std::string& reason) {
        return fake::Reply::error(
            grpc::StatusCode::UNAUTHENTICATED,
            R"(desc = {"errorCode":401,"errorMsg":"unauthenticated","errorReason":")" + reason + R"("})");
    };
    const fake::Reply expired = unauthenticated("access token expired");
    // Suffix of the errors where the local file was removed even though the sign-out failed.
    const std::string forgotten =
        "; the local session was removed, the Manager-side session ends when it expires";
    const Call firstLogout = authCall("AuthLogout");
    // The refresh body is the saved pair itself, sent with no access token.
    const Call refresh = bareCall("AuthRefreshToken", kSignedIn);
    // The second logout must carry acc-2, the access token of the refreshed pair.
    const Call freshLogout{"AuthLogout", "{}", "acc-2"};
    // The first case lists two AuthLogout replies, expiry then ok; the third lists only one, and
    // its expected error repeats the expiry reason for the fresh logout.
    const std::vector<NamedCase> cases = {
        {"renewed, then signed out",
         {.args = {"auth", "logout"},
          .replies = {{"AuthLogout", expired},
                      {"AuthLogout", fake::Reply::ok()},
                      {"AuthRefreshToken", fake::Reply::ok(kNewTokens)}},
          .out = "Successfully logged out\n",
          .calls = {{firstLogout, refresh, freshLogout}}}},
        {"refresh refused",
         {.args = {"auth", "logout"},
          .replies = {{"AuthLogout", expired},
                      {"AuthRefreshToken", unauthenticated("refresh token expired")}},
          .err = "logout failed: refresh token expired" + forgotten,
          .calls = {{firstLogout, refresh}}}},
        {"the new access token refused as well",
         {.args = {"auth", "logout"},
          .replies = {{"AuthLogout", expired}, {"AuthRefreshToken", fake::Reply::ok(kNewTokens)}},
          .err = "logout failed: access token expired" + forgotten,
          .calls = {{firstLogout, refresh, freshLogout}}}},
    };
    // All three outcomes end with no token file.
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        runCase(c);
        EXPECT_EQ(tokenFileContent(), std::nullopt);
    }
}

// The whole saved pair is the request body and no access token is attached.
TEST_F(AuthSessionTest, RefreshTokenSendsThePairOnABareContext) {
    runCase({.args = {"auth", "refresh-token"},
             .replies = {{"AuthRefreshToken", fake::Reply::ok(kNewTokens)}},
             .out = "Successfully refreshed tokens\n",
             .calls = {{bareCall("AuthRefreshToken", kSignedIn)}}});
    EXPECT_EQ(tokenFileContent(), kNewTokens);

    // Both are replaced, even by an empty one.
    runCase({.args = {"auth", "refresh-token"},
             .replies = {{"AuthRefreshToken", fake::Reply::ok(R"({"access_token":"acc-3"})")}},
             .out = "Successfully refreshed tokens\n"});
    // A reply without refresh_token writes that field as an empty string rather than leaving it
    // out.
    EXPECT_EQ(tokenFileContent(), R"({"access_token":"acc-3","refresh_token":""})");

    runCase({.args = {"auth", "refresh-token"},
             .replies = {{"AuthRefreshToken", failure("refresh token expired")}},
             .err = "failed to refresh token: refresh token expired"});
    // A refused refresh keeps the previous pair in place.
    EXPECT_EQ(tokenFileContent(), kSignedIn);
}

// --- passwords --------------------------------------------------------------

TEST_F(AuthSessionTest, ModifyPasswordChecksTheNewPasswordFirst) {
    struct Row {
        std::vector<std::string> flags;
        std::string err;
    };
    // The rows show the order of checks: an empty new password is reported before the missing
    // old-password flag, then length, then allowed characters, then the letter-number-special mix.
    // The two-byte sequence counts as one character, so with "b1#xyz" it is 8 bytes but 7
    // characters and fails on length; with "bcdef1#" it passes length and is refused as an invalid
    // character. 129 a's plus "1#" give 131.
    const Row rows[] = {
        {{"-o", "old"}, "new password cannot be empty"},
        {{}, "new password cannot be empty"},
        {{"-o", "old", "-n", "Ab1#xyz"}, "new password must be 8-128 characters, got 7 characters"},
        {{"-o", "old", "-n",
          "\xc3\x84"
          "b1#xyz"},
         "new password must be 8-128 characters, got 7 characters"},
        {{"-o", "old", "-n", std::string(129, 'a') + "1#"},
         "new password must be 8-128 characters, got 131 characters"},
        {{"-o", "old", "-n", "Abc 1234#"},
         "new password contains invalid characters. Only letters, numbers, and special characters "
         "(!, [, ], @, #, *, &, $, _, ., -) are allowed"},
        {{"-o", "old", "-n",
          "\xc3\x84"
          "bcdef1#"},
         "new password contains invalid characters. Only letters, numbers, and special characters "
         "(!, [, ], @, #, *, &, $, _, ., -) are allowed"},
        {{"-o", "old", "-n", "Abcd1234"},
         "new password must contain at least one letter, one number, and one special character "
         "(!, [, ], @, #, *, &, $, _, ., -)"},
        {{"-n", "Abcd#1234"}, R"(required flag(s) "old-password" not set)"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"auth", "modify-password"};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        // The empty expected call list means every row fails before any request.
        runCase({.args = args, .err = row.err, .calls = {{}}});
    }
}

TEST_F(AuthSessionTest, ModifyPasswordChangesTheSignedInUsersPassword) {
    // AdminUserInfo is called first to learn the signed-in username, which is then placed in the
    // AuthModifyPassword body; both calls go through authCall.
    const std::vector<std::string> args = {"auth",      "modify-password", "--old-password",
                                           "Old#pass1", "--new-password",  "New#pass1"};
    runCase({.args = args,
             .replies = {{"AdminUserInfo", fake::Reply::ok(R"({"username":"kovaadmin"})")},
                         {"AuthModifyPassword", fake::Reply::ok()}},
             .out = "Successfully modified password for user kovaadmin\n",
             .calls = {{authCall("AdminUserInfo"),
                        authCall("AuthModifyPassword", R"({"username":"kovaadmin","old_password":"Old#pass1",
                                                           "new_password":"New#pass1"})")}}});

    // Fixed policy text shown when the refusal mentions a policy phrase, whatever its errorReason
    // says.
    const std::string policy =
        "modify password failed: Password must be 8-128 characters and contain at least one letter, one number, "
        "and one special character (!, [, ], @, #, *, &, $, _, ., -)";
    struct Row {
        std::vector<std::pair<std::string, fake::Reply>> replies;
        std::string err;
    };
    const fake::Reply admin = fake::Reply::ok(R"({"username":"kovaadmin"})");
    // A refused or username-less AdminUserInfo stops before AuthModifyPassword; an ordinary
    // refusal passes its errorMsg through.
    const Row rows[] = {
        {{{"AdminUserInfo", failure("token expired")}}, "failed to get current user info: token expired"},
        {{{"AdminUserInfo", fake::Reply::ok(R"({"email":"a@example.com"})")}},
         "cannot determine current username from login session"},
        {{{"AdminUserInfo", admin}, {"AuthModifyPassword", failure("old password is wrong")}},
         "modify password failed: old password is wrong"},
        // The policy phrases are looked for in the untranslated text, so a
        // reason that hides them still gives the policy.
        {{{"AdminUserInfo", admin},
          {"AuthModifyPassword",
           fake::Reply::error(
               grpc::StatusCode::INVALID_ARGUMENT,
               R"(validate: no regexp pattern matched: desc = {"errorReason":"bad password"})")}},
         policy},
        {{{"AdminUserInfo", admin},
          {"AuthModifyPassword",
           fake::Reply::error(grpc::StatusCode::INVALID_ARGUMENT, "password strength too low")}},
         policy},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.err);
        runCase({.args = args, .replies = row.replies, .err = row.err});
    }
}

TEST_F(AuthSessionTest, SetNewPasswordLeavesTheRuleToTheManager) {
    // "weak" would fail modify-password's local checks but is sent as is; the temporary token goes
    // inside the body of a bare call, so no saved session is needed.
    const std::vector<std::string> args = {"auth", "set-new-password", "--access-token", "tmp-9", "-p",
                                           "weak"};
    runCase(
        {.args = args,
         .replies = {{"AuthSetNewPassword", fake::Reply::ok()}},
         .tokens = std::nullopt,
         .out = "Successfully set new password\n",
         .calls = {{bareCall("AuthSetNewPassword", R"({"access_token":"tmp-9","new_password":"weak"})")}}});
    // A refusal reports errorMsg behind the set-new-password prefix.
    runCase({.args = args,
             .replies = {{"AuthSetNewPassword", failure("password too weak")}},
             .err = "failed to set new password: password too weak"});
}

const std::vector<std::string> kRetrieve = {"auth", "retrieve-pwd", "-e", "admin@example.com"};
// Printed once the send succeeds; the code returned in the send reply is not echoed, unlike
// send-code-email.
constexpr const char* kRetrieveStart =
    "Sending verification code to email: admin@example.com\nVerification code sent successfully!\n";
// Both prompts open with a line feed, which is why each one in the expected outputs begins on a
// blank line.
constexpr const char* kCodePrompt = "\nEnter verification code received in email (or 'quit' to cancel): ";
constexpr const char* kPasswordPrompt = "\nEnter new password (or 'quit' to cancel): ";

TEST_F(AuthSessionTest, RetrievePasswordAsksUntilCodeAndPasswordAreGood) {
    // Tracing stdin: the empty line is refused as a code, "  123456 " is accepted trimmed; then
    // empty, "Ab1#xyz" (7 characters), "Abc 1234#" (space) and "abcdefgh1" (no special) are each
    // refused, and " Good#Pass1 " is accepted.
    const std::string out =
        std::string(kRetrieveStart) + kCodePrompt + "Verification code cannot be empty. Please try again.\n" +
        kCodePrompt + kPasswordPrompt + "Password cannot be empty. Please try again.\n" + kPasswordPrompt +
        "Password must be 8-128 characters, got 7 characters. Please try again.\n" + kPasswordPrompt +
        "Password contains invalid characters. Only letters, numbers, and special characters "
        "(!, [, ], @, #, *, &, $, _, ., -) are allowed. Please try again.\n" +
        kPasswordPrompt +
        "Password must contain at least one letter, one number, and one special character "
        "(!, [, ], @, #, *, &, $, _, ., -). Please try again.\n" +
        kPasswordPrompt + "\nSuccessfully reset password for email 'admin@example.com'\n";
    // The email goes out as username, the code and password trimmed; the username and password in
    // the reply are not printed.
    runCase(
        {.args = kRetrieve,
         .stdinText = "\n  123456 \n\nAb1#xyz\nAbc 1234#\nabcdefgh1\n Good#Pass1 \n",
         .replies = {{"AuthSendCodeToEmail", fake::Reply::ok(R"({"code":"123456"})")},
                     {"AuthRetrievePassword", fake::Reply::ok(R"({"username":"x","password":"y"})")}},
         .tokens = std::nullopt,
         .out = out,
         .calls = {{bareCall("AuthSendCodeToEmail", R"({"email":"admin@example.com"})"),
                    bareCall("AuthRetrievePassword", R"({"username":"admin@example.com","email_code":"123456",
                                                             "new_password":"Good#Pass1"})")}}});
}

TEST_F(AuthSessionTest, RetrievePasswordStopsOnQuitAndFailures) {
    const std::string atCode = std::string(kRetrieveStart) + kCodePrompt;
    const std::string atPassword = atCode + kPasswordPrompt;
    struct Row {
        std::string stdinText;
        std::vector<std::pair<std::string, fake::Reply>> replies;
        std::string out, err;
    };
    const fake::Reply sent = fake::Reply::ok();
    // Quit is matched regardless of case and outer blanks at either prompt, a last line without a
    // line feed ends as EOF, and a refused send stops before any prompt with the wording "failed
    // to send email code".
    const Row rows[] = {
        {"QuIt\n", {{"AuthSendCodeToEmail", sent}}, atCode, "password recovery cancelled by user"},
        {"1\n qUIT \n", {{"AuthSendCodeToEmail", sent}}, atPassword, "password recovery cancelled by user"},
        {"1\nGood#Pass1", {{"AuthSendCodeToEmail", sent}}, atPassword, "error reading input: EOF"},
        {"",
         {{"AuthSendCodeToEmail", failure("no such admin")}},
         "Sending verification code to email: admin@example.com\n",
         "failed to send email code: no such admin"},
        {"1\nGood#Pass1\n",
         {{"AuthSendCodeToEmail", sent}, {"AuthRetrievePassword", failure("code expired")}},
         atPassword,
         "password reset failed: code expired"},
    };
    for (const Row& row : rows) {
        // Labels each run by its stdin text.
        SCOPED_TRACE(row.stdinText);
        runCase({.args = kRetrieve,
                 .stdinText = row.stdinText,
                 .replies = row.replies,
                 .out = row.out,
                 .err = row.err});
    }
}

// --- sending codes ----------------------------------------------------------

TEST_F(AuthSessionTest, SendCodeShowsTheCodeOrWhereToLook) {
    struct Row {
        std::vector<std::string> args;
        std::string method, request, reply, out;
    };
    // checkOccupied is always sent, false when the flag is absent; the phone number "138 8888"
    // goes out unsplit, space and all. A code in the reply is printed; an empty reply instead
    // tells the user where to look.
    const Row rows[] = {
        {{"auth", "send-code-email", "-e", "a@example.com", "--check-occupied"},
         "AuthSendCodeToEmail",
         R"({"email":"a@example.com","checkOccupied":true})",
         R"({"code":"111"})",
         "Successfully sent verification code to email: a@example.com\nVerification code: 111\n"},
        {{"auth", "send-code-email", "--email", "a@example.com"},
         "AuthSendCodeToEmail",
         R"({"email":"a@example.com","checkOccupied":false})",
         "{}",
         "Successfully sent verification code to email: a@example.com\n"
         "Please check your email for the verification code.\n"},
        {{"auth", "send-code-phone", "--country-code", "+86", "--phone-number", "138 8888"},
         "AuthSendCodeToPhone",
         R"({"country_code":"+86","number":"138 8888"})",
         R"({"code":"222"})",
         "Successfully sent verification code to phone: +86 138 8888\nVerification code: 222\n"},
        {{"auth", "send-code-phone", "--country-code", "86", "--phone-number", "1"},
         "AuthSendCodeToPhone",
         R"({"country_code":"86","number":"1"})",
         "{}",
         "Successfully sent verification code to phone: 86 1\n"
         "Please check your phone for the verification code.\n"},
    };
    // Each row runs without a saved session and expects a single call with no access token.
    for (const Row& row : rows) {
        runCase({.args = row.args,
                 .replies = {{row.method, fake::Reply::ok(row.reply)}},
                 .tokens = std::nullopt,
                 .out = row.out,
                 .calls = {{bareCall(row.method, row.request)}}});
    }
    // A refused phone send reports errorMsg with the same "failed to send verification code"
    // prefix that login-phone-code uses.
    runCase({.args = {"auth", "send-code-phone", "--country-code", "86", "--phone-number", "1"},
             .replies = {{"AuthSendCodeToPhone", failure("rate limited")}},
             .err = "failed to send verification code: rate limited"});
}

}  // namespace
}  // namespace e2e
