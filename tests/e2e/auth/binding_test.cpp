// Binding e-mail, phone and TOTP, the MFA switches and the two lists of
// what the Manager supports.
#include "../../lib/qr/drawn_qr.h"
#include "cli_case.h"

namespace e2e {
namespace {

class AuthBindingTest : public CliTest {};

// Builds a FAILED_PRECONDITION reply whose message carries a JSON object with the reason as
// errorMsg. The tests expect the CLI to print only that reason after its own prefix, so
// failure("wrong code") becomes "auth bind email failed: wrong code".
fake::Reply failure(const std::string& reason) {
    return fake::Reply::error(grpc::StatusCode::FAILED_PRECONDITION,
                              R"(desc = {"errorMsg":")" + reason + R"("})");
}

// The rule framing a QR block above and below: 52 copies of one character, built once by an
// immediately invoked lambda. Each copy is several bytes in UTF-8, so the string's size is larger
// than 52.
const std::string kRule = [] {
    std::string rule;
    for (int i = 0; i < 52; ++i) rule += "\u2501";
    return rule;
}();

// Standard output around a QR block: what comes before the caption, the
// drawn symbol (its lines, each with its line feed), and what follows the
// closing rule.
struct QrOutput {
    // Each part is empty when splitAtQrBlock finds no block.
    std::string before, drawing, after;
};

// Splits out at the block: blank line, caption, rule, symbol, empty line,
// rule. Fails the test when the frame is not there.
QrOutput splitAtQrBlock(const std::string& out) {
    // The caption sits between a blank line and the rule. The closing pattern is the line feed
    // ending the last symbol line, then the empty line, then the rule.
    const std::string opening = "\nQR Code (scan with your authenticator app):\n" + kRule + "\n";
    const std::string closing = "\n\n" + kRule + "\n";
    const std::size_t start = out.find(opening);
    // The closing rule is searched for only after a found opening, so it can never match inside
    // the opening. A missing opening leaves end at npos, so the single check below covers both
    // cases.
    const std::size_t end = start == std::string::npos ? start : out.find(closing, start + opening.size());
    if (end == std::string::npos) {
        ADD_FAILURE() << "no QR block in:\n" << out;
        // Returning empty parts lets the caller's later expectations fail rather than index past
        // the string.
        return {};
    }
    // drawing runs up to and including the line feed at end, so every symbol line keeps its own
    // line feed. For example, an opening at 10 of size O and a closing at 200 give drawing =
    // out[10 + O, 200]. after starts just past the closing rule's line feed.
    return {out.substr(0, start), out.substr(start + opening.size(), end + 1 - start - opening.size()),
            out.substr(end + closing.size())};
}

// Counts UTF-8 characters rather than bytes. Continuation bytes (10xxxxxx) are skipped, so a line
// of one three-byte character and a space counts 2.
std::size_t characters(const std::string& line) {
    std::size_t count = 0;
    for (unsigned char c : line) count += (c & 0xC0) != 0x80;
    return count;
}

// --- e-mail and phone --------------------------------------------------------

TEST_F(AuthBindingTest, BindEmailSendsACodeUnlessOneIsGiven) {
    // Both runs must send this same request. The code typed on standard input as " 8642 " is
    // expected with its spaces trimmed.
    const std::string bind = R"({"username":"bob","email":"b@example.com","code":"8642"})";
    // Without --code, the CLI first asks AuthSendCodeToEmail with checkOccupied true, then
    // prompts. The typed code follows the prompt, so the next output starts on a fresh line.
    runCase({.args = {"auth", "bind-email", "-u", "bob", "-e", "b@example.com"},
             .stdinText = " 8642 \n",
             .replies = {{"AuthSendCodeToEmail", fake::Reply::ok()}, {"AuthBindEmail", fake::Reply::ok()}},
             .out = "Sending verification code to email: b@example.com\n"
                    "Successfully sent verification code to email: b@example.com\n"
                    "Please check your email for the verification code.\n"
                    "\nPlease enter the verification code from your email: "
                    "\nBinding email address...\nSuccessfully bind email b@example.com to user bob\n",
             .calls = {{authCall("AuthSendCodeToEmail", R"({"email":"b@example.com","checkOccupied":true})"),
                        authCall("AuthBindEmail", bind)}}});
    // With --code given, no send call is made and no prompt appears; output starts at the blank
    // line before "Binding".
    runCase(
        {.args = {"auth", "bind-email", "--username", "bob", "--email", "b@example.com", "--code", "8642"},
         .replies = {{"AuthBindEmail", fake::Reply::ok()}},
         .out = "\nBinding email address...\nSuccessfully bind email b@example.com to user bob\n",
         .calls = {{authCall("AuthBindEmail", bind)}}});
}

TEST_F(AuthBindingTest, BindPhoneChecksTheNumberIsFreeWhenSending) {
    // The send reply here carries a code, and the CLI prints it as "Verification code: 1357". The
    // bind request nests the phone with checkOccupied false.
    runCase(
        {.args = {"auth", "bind-phone", "-u", "bob", "--country-code", "86", "--phone-number", "13888888888"},
         .stdinText = "1357\n",
         .replies = {{"AuthSendCodeToPhone", fake::Reply::ok(R"({"code":"1357"})")},
                     {"AuthBindPhone", fake::Reply::ok()}},
         .out = "Sending verification code to phone: 86 13888888888\n"
                "Successfully sent verification code to phone: 86 13888888888\n"
                "Verification code: 1357\n"
                "\nPlease enter the verification code from your phone: "
                "\nBinding phone number...\n"
                "Successfully bind phone 86 13888888888 to user bob\n",
         .calls = {{authCall("AuthSendCodeToPhone",
                             R"({"country_code":"86","number":"13888888888","checkOccupied":true})"),
                    authCall("AuthBindPhone", R"({"username":"bob","code":"1357",
                                   "phone":{"country_code":"86","number":"13888888888","checkOccupied":false}})")}}});
    // A code given with -c skips the send call. The country code "+1" is passed through and
    // printed exactly as given.
    runCase({.args = {"auth", "bind-phone", "-u", "bob", "--country-code", "+1", "--phone-number", "555",
                      "-c", "1"},
             .replies = {{"AuthBindPhone", fake::Reply::ok()}},
             .out = "\nBinding phone number...\nSuccessfully bind phone +1 555 to user bob\n",
             .calls = {{authCall(
                 "AuthBindPhone",
                 R"({"username":"bob","code":"1","phone":{"country_code":"+1","number":"555"}})")}}});
}

TEST_F(AuthBindingTest, BindingFailures) {
    const std::vector<std::string> email = {"auth", "bind-email", "-u", "bob", "-e", "b@example.com"};
    const std::vector<std::string> phone = {"auth", "bind-phone",     "-u", "bob", "--country-code",
                                            "86",   "--phone-number", "1"};
    const std::string emailAsked =
        "Sending verification code to email: b@example.com\n"
        "Successfully sent verification code to email: b@example.com\n"
        "Please check your email for the verification code.\n"
        "\nPlease enter the verification code from your email: ";
    // Each row gives the arguments, what is typed, the scripted replies, the expected standard
    // output and the expected error. An empty line fails before any bind call, whereas "quit" is
    // sent to AuthBindEmail as the code. An empty standard input gives EOF. A send failure stops
    // before the prompt is printed.
    const DialogueRow rows[] = {
        {email,
         "\n",
         {{"AuthSendCodeToEmail", fake::Reply::ok()}},
         emailAsked,
         "verification code cannot be empty"},
        {email,
         "quit\n",
         {{"AuthSendCodeToEmail", fake::Reply::ok()}, {"AuthBindEmail", failure("wrong code")}},
         emailAsked + "\nBinding email address...\n",
         "auth bind email failed: wrong code"},
        {email, "", {{"AuthSendCodeToEmail", fake::Reply::ok()}}, emailAsked, "error reading input: EOF"},
        {email,
         "",
         {{"AuthSendCodeToEmail", failure("address already bound")}},
         "Sending verification code to email: b@example.com\n",
         "failed to send verification code: address already bound"},
        {phone,
         "",
         {{"AuthSendCodeToPhone", failure("number already bound")}},
         "Sending verification code to phone: 86 1\n",
         "failed to send verification code: number already bound"},
        {phone,
         "\n",
         {{"AuthSendCodeToPhone", fake::Reply::ok()}},
         "Sending verification code to phone: 86 1\nSuccessfully sent verification code to phone: 86 1\n"
         "Please check your phone for the verification code.\n"
         "\nPlease enter the verification code from your phone: ",
         "verification code cannot be empty"},
        {{"auth", "bind-phone", "-u", "bob", "--country-code", "86", "--phone-number", "1", "-c", "2"},
         "",
         {{"AuthBindPhone", failure("wrong code")}},
         "\nBinding phone number...\n",
         "auth bind phone failed: wrong code"},
    };
    for (const DialogueRow& row : rows) {
        // Tracing by the expected error tells which row failed.
        SCOPED_TRACE(row.err);
        runCase(row.toCase());
    }
}

TEST_F(AuthBindingTest, SingleCallAccountCommands) {
    struct Row {
        std::string command, method, request, done, failed;
    };
    // Each of these five commands makes one call whose request holds only the username.
    const Row rows[] = {
        {"unbind-email", "AuthUnbindEmail", R"({"username":"bob"})",
         "Successfully unbind email from user bob\n", "auth unbind email failed: "},
        {"unbind-phone", "AuthUnbindPhone", R"({"username":"bob"})",
         "Successfully unbind phone from user bob\n", "auth unbind phone failed: "},
        {"unbind-totp", "AuthUnbindTotp", R"({"username":"bob"})",
         "Successfully unbind TOTP authenticator from user bob\n", "auth unbind TOTP failed: "},
        {"mfa-enable", "AuthEnableUserMfa", R"({"username":"bob"})",
         "Successfully enabled MFA for user bob\n", "auth enable MFA failed: "},
        {"mfa-disable", "AuthDisableUserMfa", R"({"username":"bob"})",
         "Successfully disabled MFA for user bob\n", "auth disable MFA failed: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        // Three runs per command. First, success with the long flag.
        runCase({.args = {"auth", row.command, "--username", "bob"},
                 .replies = {{row.method, fake::Reply::ok()}},
                 .out = row.done,
                 .calls = {{authCall(row.method, row.request)}}});
        // Second, a failed reply with the short flag, whose reason follows the command's own
        // prefix.
        runCase({.args = {"auth", row.command, "-u", "bob"},
                 .replies = {{row.method, failure("no such user")}},
                 .err = row.failed + "no such user"});
        // Third, the missing flag is rejected before any call; {{}} expects the Manager to receive
        // nothing.
        runCase(
            {.args = {"auth", row.command}, .err = R"(required flag(s) "username" not set)", .calls = {{}}});
    }
}

// --- TOTP ----------------------------------------------------------------------

TEST_F(AuthBindingTest, TotpQrCodeDrawsAScannableSymbolOfTheUri) {
    struct Row {
        std::string username, secret, reply, header, uri;
    };
    // The reply's auth_uri is never used: the URI is built from the username, the secret and the
    // issuer. When the reply has no issuer, there is no Issuer line, and KOVA is used in both the
    // label and the issuer parameter.
    const Row rows[] = {
        {"kovaadmin", "JBFHX9CSUMMI2IFV",
         R"({"secret":"JBSWY3DPEHPK3PXP","issuer":"Acme","auth_uri":"ignored"})",
         "TOTP QR Code generated successfully for user: kovaadmin\nIssuer: Acme\n",
         "otpauth://totp/Acme:kovaadmin?secret=JBFHX9CSUMMI2IFV&issuer=Acme"},
        // No issuer: KOVA in both places. Spaces and colons go in as they are.
        {"ops team:bob", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ",
         R"({"secret":"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"})",
         "TOTP QR Code generated successfully for user: ops team:bob\n",
         "otpauth://totp/KOVA:ops team:bob?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=KOVA"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.username);
        // run rather than runCase, because the drawing is checked by scanning it, not by exact
        // text.
        RunResult r = run({.args = {"auth", "totp-qrcode", "-u", row.username},
                           .replies = {{"AuthGenerateTotpQrCode", fake::Reply::ok(row.reply)}}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const QrOutput qr = splitAtQrBlock(r.out);
        EXPECT_EQ(qr.before, row.header);
        EXPECT_EQ(qr.after,
                  "\nSecret: " + row.secret +
                      "\n\u26a0\ufe0f  Warning: Secret is sensitive and short-lived. Do not share it.\n");
        // Decoding the drawn symbol must give back exactly the URI.
        EXPECT_EQ(drawnqr::scan(qr.drawing), row.uri);

        // A version v symbol is 4v + 25 modules wide and 2v + 13 lines
        // high, its last line a lone module row.
        const auto lines = drawnqr::lines(qr.drawing);
        // The checks below rely on at least one line.
        ASSERT_FALSE(lines.empty());
        // Width is measured in characters, since each module cell may be a multi-byte character.
        const std::size_t width = characters(lines.front());
        // Two module rows share each text line, so 4v + 25 rows fill 2v + 12 lines and the odd row
        // takes the last one. For example, width 33 gives version 2 and 17 lines.
        ASSERT_EQ((width - 25) % 4, 0u) << width;
        const std::size_t version = (width - 25) / 4;
        // A width of exactly 25 would give version 0, which is no symbol.
        EXPECT_GE(version, 1u);
        EXPECT_EQ(lines.size(), 2 * version + 13);
        // Every line must be as wide as the first.
        for (const auto& line : lines) EXPECT_EQ(characters(line), width);
        // The lone row must hold only spaces and the upper-half character, and at least one such
        // character.
        EXPECT_EQ(lines.back().find_first_not_of(" \u2580"), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find("\u2580"), std::string::npos);
    }
}

TEST_F(AuthBindingTest, TotpQrCodeFailures) {
    // A reply without a secret still prints the header and issuer before the error.
    runCase({.args = {"auth", "totp-qrcode", "-u", "bob"},
             .replies = {{"AuthGenerateTotpQrCode", fake::Reply::ok(R"({"issuer":"Acme"})")}},
             .out = "TOTP QR Code generated successfully for user: bob\nIssuer: Acme\n",
             .err = "secret not available for QR code generation",
             .calls = {{authCall("AuthGenerateTotpQrCode", R"({"username":"bob"})")}}});
    runCase({.args = {"auth", "totp-qrcode", "-u", "bob"},
             .replies = {{"AuthGenerateTotpQrCode", failure("TOTP already bound")}},
             .err = "failed to generate TOTP QR code: TOTP already bound"});
    // A user name too long for any symbol.
    runCase({.args = {"auth", "totp-qrcode", "-u", std::string(3000, 'u')},
             .replies = {{"AuthGenerateTotpQrCode", fake::Reply::ok(R"({"secret":"S"})")}},
             .out = "TOTP QR Code generated successfully for user: " + std::string(3000, 'u') + "\n",
             .err = "failed to generate QR code: text too long for a QR code"});
}

TEST_F(AuthBindingTest, BindTotpShowsTheSymbolThenBinds) {
    // An empty issuer and the issuer KOVA both yield this URI.
    const std::string uri = "otpauth://totp/KOVA:bob?secret=JBFHX9CSUMMI2IFV&issuer=KOVA";
    struct Row {
        std::vector<std::string> args;
        std::string stdinText, reply, after, code;
    };
    // First row: an empty issuer prints no Issuer line, and the prompt follows the block. Second
    // row: the issuer is printed after the block instead of the prompt.
    const Row rows[] = {
        {{"auth", "bind-totp", "-u", "bob"},
         " 246810 \n",
         R"({"secret":"JBSWY3DPEHPK3PXP","issuer":""})",
         "\nPlease scan the QR code with your authenticator app, then enter the verification code: ",
         "246810"},
        // A given code skips the question only; the symbol is still drawn.
        {{"auth", "bind-totp", "-u", "bob", "-c", "13579"},
         "",
         R"({"secret":"JBSWY3DPEHPK3PXP","issuer":"KOVA"})",
         "\nIssuer: KOVA\n",
         "13579"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        RunResult r = run({.args = row.args,
                           .stdinText = row.stdinText,
                           .replies = {{"AuthGenerateTotpQrCode", fake::Reply::ok(row.reply)},
                                       {"AuthBindTotp", fake::Reply::ok()}}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QrOutput qr = splitAtQrBlock(r.out);
        EXPECT_EQ(qr.before, "Generating TOTP QR code for user: bob\n");
        EXPECT_EQ(drawnqr::scan(qr.drawing), uri);
        EXPECT_EQ(qr.after,
                  row.after +
                      "\nBinding TOTP authenticator...\nSuccessfully bind TOTP authenticator to user bob\n");
        // Exactly two calls are expected, QR generation and then the bind. The second must carry
        // the trimmed code and the signed-in access token.
        const auto calls = manager()->calls();
        ASSERT_EQ(calls.size(), 2u);
        std::string difference;
        EXPECT_TRUE(fake::FakeManager::sameRequest(
            "AuthBindTotp", R"({"username":"bob","code":")" + row.code + R"("})", calls[1].json, &difference))
            << difference;
        EXPECT_EQ(calls[1].authorization(), kAccessToken);
    }
}

TEST_F(AuthBindingTest, BindTotpFailures) {
    const std::vector<std::string> args = {"auth", "bind-totp", "-u", "bob"};
    // Both failures happen before a symbol is drawn, so the output stops after the first line.
    runCase({.args = args,
             .replies = {{"AuthGenerateTotpQrCode", fake::Reply::ok(R"({"issuer":"Acme"})")}},
             .out = "Generating TOTP QR code for user: bob\n",
             .err = "secret not available for QR code generation"});
    runCase({.args = args,
             .replies = {{"AuthGenerateTotpQrCode", failure("no such user")}},
             .out = "Generating TOTP QR code for user: bob\n",
             .err = "failed to generate TOTP QR code: no such user"});

    struct Row {
        std::string stdinText;
        std::vector<std::pair<std::string, fake::Reply>> replies;
        std::string err;
    };
    // A reply with only a secret falls back to the KOVA issuer, as the scanned URI below shows.
    const fake::Reply qrCode = fake::Reply::ok(R"({"secret":"JBSWY3DPEHPK3PXP"})");
    // "12" without a line feed is not accepted: reaching EOF mid-line reports an input error.
    // "12\n" reaches the bind, whose failure is reported.
    const Row rows[] = {
        {"\n", {{"AuthGenerateTotpQrCode", qrCode}}, "verification code cannot be empty"},
        {"12", {{"AuthGenerateTotpQrCode", qrCode}}, "error reading input: EOF"},
        {"12\n",
         {{"AuthGenerateTotpQrCode", qrCode}, {"AuthBindTotp", failure("code mismatch")}},
         "auth bind TOTP failed: code mismatch"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.err);
        RunResult r = run({.args = args, .stdinText = row.stdinText, .replies = row.replies});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(isErrorLine(r.err, row.err));
        // In every row the symbol is already drawn before the failure.
        EXPECT_EQ(drawnqr::scan(splitAtQrBlock(r.out).drawing),
                  "otpauth://totp/KOVA:bob?secret=JBFHX9CSUMMI2IFV&issuer=KOVA");
    }
}

// --- lists -----------------------------------------------------------------------

TEST_F(AuthBindingTest, ListLoginMethods) {
    const std::string heading = "Supported Login Methods:\n----------------------\n";
    // .tokens is set to nullopt here, and the call is checked with bareCall rather than authCall.
    // An empty reply shows every method as Disabled.
    runCase({.args = {"auth", "list-login-methods"},
             .replies = {{"AuthListLoginMethods", fake::Reply::ok()}},
             .tokens = std::nullopt,
             .out = heading + "Username and Password    : Disabled\n"
                              "Email and Password       : Disabled\n"
                              "Phone and Password       : Disabled\n"
                              "Email Code               : Disabled\n"
                              "Phone Code               : Disabled\n"
                              "WeChat                   : Disabled\n"
                              "Apple Sign In            : Disabled\n",
             .calls = {{bareCall("AuthListLoginMethods")}}});
    // The seven lines keep their fixed order. Only the fields given as true turn Enabled; absent
    // fields stay Disabled.
    runCase({.args = {"auth", "list-login-methods"},
             .replies = {{"AuthListLoginMethods",
                          fake::Reply::ok(R"({"username_and_password":true,"phone_and_password":true,
                                             "phone_code":true,"apple":true})")}},
             .out = heading + "Username and Password    : Enabled\n"
                              "Email and Password       : Disabled\n"
                              "Phone and Password       : Enabled\n"
                              "Email Code               : Disabled\n"
                              "Phone Code               : Enabled\n"
                              "WeChat                   : Disabled\n"
                              "Apple Sign In            : Enabled\n"});
    runCase({.args = {"auth", "list-login-methods"},
             .replies = {{"AuthListLoginMethods", failure("maintenance")}},
             .err = "failed to list login methods: maintenance"});
}

TEST_F(AuthBindingTest, ListPhoneCountries) {
    // An empty list gets its own message instead of a heading.
    runCase({.args = {"auth", "list-phone-countries"},
             .replies = {{"AuthListPhoneCountries", fake::Reply::ok()}},
             .tokens = std::nullopt,
             .out = "No phone countries available.\n",
             .calls = {{bareCall("AuthListPhoneCountries")}}});
    // A country without name_cn still prints its parentheses, empty.
    runCase({.args = {"auth", "list-phone-countries"},
             .replies = {{"AuthListPhoneCountries", fake::Reply::ok(R"({"items":[
                              {"region_iso_code":"CN","phone_code":"86","name_cn":"中国","name_en":"China"},
                              {"region_iso_code":"US","phone_code":"1","name_en":"United States"}]})")}},
             .out = "Supported Phone Countries:\n------------------------\n"
                    "Code: CN | Phone: 86 | China (中国)\n"
                    "Code: US | Phone: 1 | United States ()\n"});
    // The reason from the reply follows the command's own prefix.
    runCase({.args = {"auth", "list-phone-countries"},
             .replies = {{"AuthListPhoneCountries", failure("maintenance")}},
             .err = "failed to list phone countries: maintenance"});
}

}  // namespace
}  // namespace e2e
