// Sign-in, second factors, sessions and their refusals.
#include <re2/re2.h>

#include <nlohmann/json.hpp>

#include "crypto/totp.h"
#include "harness.h"

namespace dmtest {
namespace {

// Fixture wrapping the auth RPCs. Helpers return grpc::Status so that tests can check both success
// and the reason of a refusal.
class AuthTest : public DevManagerTest {
protected:
    // Sends no token, as a first sign-in step must. The reply is filled in place so callers can
    // inspect it even on failure.
    grpc::Status passwordSignIn(const std::string& username, const std::string& password,
                                pb::Auth::LoginResult& reply) {
        pb::Auth::LoginWithPassword req;
        req.set_username(username);
        req.set_password(password);
        return call(&Stub::AuthLoginWithPassword, req, reply);
    }

    // Uses AdminUserInfo as a probe of whether a token is accepted right now. The reply itself is
    // discarded.
    grpc::Status adminInfo(const std::string& token) {
        pb::User::AdminInfo reply;
        return call(&Stub::AdminUserInfo, pb::Empty(), reply, token);
    }

    // Enables MFA for the administrator and binds an authenticator; returns
    // the shared secret.
    std::string enrolTotp() {
        pb::User::Username user;
        user.set_username(kAdmin);
        EXPECT_TRUE(call(&Stub::AuthEnableUserMfa, user, admin()).ok());
        pb::Auth::TotpQrCode qr;
        EXPECT_TRUE(call(&Stub::AuthGenerateTotpQrCode, user, qr, admin()).ok());
        pb::Auth::BindTotp bind;
        bind.set_username(kAdmin);
        // The bind code is computed from the just-issued secret at the harness's current time,
        // which shows the server that the authenticator holds the secret.
        bind.set_code(devmanager::totp::code(qr.secret(), nowSeconds()));
        const grpc::Status status = call(&Stub::AuthBindTotp, bind, admin());
        EXPECT_TRUE(status.ok()) << status.error_message();
        return qr.secret();
    }

    // Signs the administrator in up to the second factor; returns the
    // temporary token.
    std::string halfSignIn(pb::Auth::LoginResult& reply) {
        const grpc::Status status = passwordSignIn(kAdmin, kAdminPassword, reply);
        EXPECT_TRUE(status.ok()) << status.error_message();
        EXPECT_TRUE(reply.mfa_enabled());
        // With MFA on, the first step returns no refresh token. The access token field carries the
        // temporary sign-in token instead.
        EXPECT_TRUE(reply.token().refresh_token().empty());
        return reply.token().access_token();
    }

    // The second sign-in step. The temporary token authorizes the call, and method names the
    // factor the code belongs to.
    grpc::Status secondFactor(const std::string& temporary, pb::Auth::MfaMethod method,
                              const std::string& code, pb::Auth::Tokens& tokens) {
        pb::Auth::LoginWithMfa req;
        req.set_method(method);
        req.set_code(code);
        return call(&Stub::AuthLoginWithMfa, req, tokens, temporary);
    }

    // The reply carries the six-digit code itself, so tests use it without reading mail.
    // checkOccupied asks the server to refuse an address that is already in use, as binding needs.
    std::string sendEmailCode(const std::string& email, const std::string& token = "",
                              bool checkOccupied = false) {
        pb::Auth::Email req;
        req.set_email(email);
        req.set_checkoccupied(checkOccupied);
        pb::Auth::Code code;
        const grpc::Status status = call(&Stub::AuthSendCodeToEmail, req, code, token);
        EXPECT_TRUE(status.ok()) << status.error_message();
        EXPECT_EQ(code.code().size(), 6u);
        return code.code();
    }
};

// A full session has distinct access and refresh tokens, and reading the profile with the access
// token shows that it belongs to the signed-in account.
TEST_F(AuthTest, PasswordSignInOpensASessionForThatAccount) {
    const auto tokens = signIn(kAdmin, kAdminPassword);
    EXPECT_NE(tokens.access_token(), tokens.refresh_token());
    pb::User::AdminInfo info;
    ASSERT_TRUE(call(&Stub::AdminUserInfo, pb::Empty(), info, tokens.access_token()).ok());
    EXPECT_EQ(info.username(), kAdmin);
    EXPECT_EQ(info.account_type(), "networkAdmin");
    EXPECT_FALSE(info.need_mfa());
}

// Both cases get the same code and reason, so a caller cannot tell a wrong password from an
// unknown account.
TEST_F(AuthTest, WrongPasswordAndUnknownUserGetTheSameAnswer) {
    for (const auto& [user, password] :
         {std::pair{kAdmin, "Wrong!pass1"}, std::pair{"nobody", kAdminPassword}}) {
        pb::Auth::LoginResult reply;
        const grpc::Status status = passwordSignIn(user, password, reply);
        EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED) << user;
        EXPECT_EQ(reason(status), "invalid username or password") << user;
        EXPECT_TRUE(reply.token().access_token().empty());
    }
    // The failure is an alarm of the audit.
    const auto logs = newestLogs(3);
    // Reading the log signs the administrator in first, and that sign-in is the newest entry.
    // Index 1 is therefore the unknown-user attempt.
    ASSERT_GE(logs.size(), 3u);
    EXPECT_EQ(logs[1].operation(), "sign in");
    EXPECT_EQ(logs[1].username(), "nobody");
    EXPECT_EQ(logs[1].operation_result(), "failure");
    EXPECT_EQ(logs[1].risk_levels(0), "high");
    EXPECT_EQ(logs[1].detail(), "invalid username or password");
}

// Checks the wire form of a refusal: the message is 'desc = ' followed by a JSON body. substr(7)
// skips the seven characters of that prefix before parsing errorCode, errorMsg and errorReason.
TEST_F(AuthTest, RefusalsCarryAnErrorResponseAfterDesc) {
    const grpc::Status status = adminInfo("");
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    const std::string& message = status.error_message();
    ASSERT_EQ(message.rfind("desc = ", 0), 0u) << message;
    const auto body = nlohmann::json::parse(message.substr(7));
    EXPECT_EQ(body["errorCode"], 401);
    EXPECT_EQ(body["errorMsg"], "unauthenticated");
    EXPECT_EQ(body["errorReason"], "missing access token");
}

// NetworkList needs administrator rights, so each token kind below is refused with its own reason.
// A regular user's valid session gets PERMISSION_DENIED rather than UNAUTHENTICATED.
TEST_F(AuthTest, MethodsRefuseCallersWithoutAGoodToken) {
    const auto session = signIn(kAdmin, kAdminPassword);
    pb::Auth::LoginResult half;
    {
        // carol has MFA enforced but no factor yet: bind an e-mail address.
        pb::Auth::BindEmail bind;
        bind.set_username("carol");
        bind.set_email("carol@example.com");
        // The code is requested with the admin token and checkOccupied set, as binding an address
        // requires.
        bind.set_code(sendEmailCode("carol@example.com", admin(), true));
        ASSERT_TRUE(call(&Stub::AuthBindEmail, bind, admin()).ok());
        pb::User::ResetPassword reset;
        reset.set_username("carol");
        // A known password lets carol reach the first sign-in step. Her temporary token is then
        // one of the bad tokens in the table.
        reset.set_new_password("Car0l!pass");
        ASSERT_TRUE(call(&Stub::UserResetPassword, reset, admin()).ok());
        ASSERT_TRUE(passwordSignIn("carol", "Car0l!pass", half).ok());
        ASSERT_TRUE(half.enforced_mfa());
    }
    createUser("erin", "Er1n!pass");
    const auto regular = signIn("erin", "Er1n!pass");

    struct Case {
        const char* name;
        std::string token;
        grpc::StatusCode code;
        const char* reason;
    };
    const Case cases[] = {
        {"no token", "", grpc::StatusCode::UNAUTHENTICATED, "missing access token"},
        {"unknown token", "not-a-token", grpc::StatusCode::UNAUTHENTICATED, "invalid access token"},
        {"refresh token", session.refresh_token(), grpc::StatusCode::UNAUTHENTICATED, "invalid access token"},
        {"sign-in token", half.token().access_token(), grpc::StatusCode::UNAUTHENTICATED,
         "a temporary sign-in token only serves the second sign-in step"},
        {"regular user", regular.access_token(), grpc::StatusCode::PERMISSION_DENIED,
         "administrator rights are required"},
    };
    for (const Case& c : cases) {
        pb::Network::List list;
        const grpc::Status status = call(&Stub::NetworkList, pb::Network::ListRequest(), list, c.token);
        EXPECT_EQ(status.error_code(), c.code) << c.name;
        EXPECT_EQ(reason(status), c.reason) << c.name;
    }
    // The second step wants the temporary token and nothing else.
    pb::Auth::Tokens tokens;
    const grpc::Status status =
        secondFactor(session.access_token(), pb::Auth::MFA_METHOD_EMAIL, "123456", tokens);
    EXPECT_EQ(reason(status), "a temporary sign-in token is required");
}

// An access token lasts exactly kTokenTtlSeconds: one second before the end it still works, and at
// the end it is refused as expired.
TEST_F(AuthTest, AccessTokensExpireAndRefreshTokensRenewThem) {
    const auto first = signIn(kAdmin, kAdminPassword);
    advanceSeconds(kTokenTtlSeconds - 1);
    ASSERT_TRUE(adminInfo(first.access_token()).ok());
    advanceSeconds(1);
    const grpc::Status expired = adminInfo(first.access_token());
    EXPECT_EQ(expired.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    EXPECT_EQ(reason(expired), "access token expired");

    pb::Auth::Tokens renewed;
    // AuthRefreshToken takes the whole token pair, access and refresh, as its request.
    ASSERT_TRUE(call(&Stub::AuthRefreshToken, first, renewed).ok());
    EXPECT_TRUE(adminInfo(renewed.access_token()).ok());
    // Renewal rotates the pair: the old refresh token is spent.
    pb::Auth::Tokens again;
    EXPECT_EQ(reason(call(&Stub::AuthRefreshToken, first, again)), "refresh token revoked");

    // A refresh token lives a day's worth of access tokens.
    advanceSeconds(24 * kTokenTtlSeconds);
    // Twenty-four TTLs after the renewal, the renewed refresh token has expired as well.
    EXPECT_EQ(reason(call(&Stub::AuthRefreshToken, renewed, again)), "refresh token expired");
}

// Each refresh token is tied to the access token issued with it, so pairing halves from two
// sessions is refused.
TEST_F(AuthTest, RefreshNeedsTheAccessTokenOfTheSameSession) {
    const auto one = signIn(kAdmin, kAdminPassword);
    const auto two = signIn(kAdmin, kAdminPassword);
    pb::Auth::Tokens mixed;
    mixed.set_access_token(one.access_token());
    mixed.set_refresh_token(two.refresh_token());
    pb::Auth::Tokens reply;
    EXPECT_EQ(reason(call(&Stub::AuthRefreshToken, mixed, reply)),
              "the access token does not belong to this refresh token");
}

TEST_F(AuthTest, LogoutRevokesTheWholeSessionOnly) {
    // The fixture's own session, opened apart from 'mine'. It must survive the logout below.
    const std::string& other = admin();
    const auto mine = signIn(kAdmin, kAdminPassword);
    ASSERT_TRUE(call(&Stub::AuthLogout, pb::Empty(), mine.access_token()).ok());
    // Logout is audited, and its 'sign out' entry is the newest in the log.
    EXPECT_EQ(newestLogs(1)[0].operation(), "sign out");

    EXPECT_EQ(reason(adminInfo(mine.access_token())), "access token revoked");
    pb::Auth::Tokens reply;
    EXPECT_EQ(reason(call(&Stub::AuthRefreshToken, mine, reply)), "refresh token revoked");
    EXPECT_TRUE(adminInfo(other).ok());
}

// With TOTP bound, the first step offers totp and no email. A correct code spends the temporary
// token, and a code cannot sign in twice even across separate sign-ins.
TEST_F(AuthTest, TotpSecondFactorSignsInOncePerCode) {
    const std::string secret = enrolTotp();
    pb::Auth::LoginResult half;
    const std::string temporary = halfSignIn(half);
    EXPECT_TRUE(half.mfa_methods().totp());
    EXPECT_TRUE(half.mfa_methods().email().empty());

    pb::Auth::Tokens tokens;
    const std::string code = devmanager::totp::code(secret, nowSeconds());
    // Chooses a wrong code that can never equal the valid one.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(reason(secondFactor(temporary, pb::Auth::MFA_METHOD_TOTP, wrong, tokens)), "invalid TOTP code");
    ASSERT_TRUE(secondFactor(temporary, pb::Auth::MFA_METHOD_TOTP, code, tokens).ok());
    EXPECT_TRUE(adminInfo(tokens.access_token()).ok());
    // The temporary token served its one purpose.
    EXPECT_EQ(reason(secondFactor(temporary, pb::Auth::MFA_METHOD_TOTP, code, tokens)),
              "temporary sign-in token revoked");

    // The same code cannot sign in again; the next step's code can.
    const std::string second = halfSignIn(half);
    EXPECT_EQ(reason(secondFactor(second, pb::Auth::MFA_METHOD_TOTP, code, tokens)),
              "this TOTP code was already used; wait for the next one");
    // Moving the clock one TOTP step forward produces a new code, which is accepted.
    advanceSeconds(devmanager::totp::kStepSeconds);
    EXPECT_TRUE(
        secondFactor(second, pb::Auth::MFA_METHOD_TOTP, devmanager::totp::code(secret, nowSeconds()), tokens)
            .ok());
}

// Repeated QR requests before binding return the same secret. The auth URI names issuer, account
// and secret, and qr_png starts with the eight-byte PNG signature.
TEST_F(AuthTest, TotpEnrolmentKeepsItsSecretUntilBound) {
    pb::User::Username user;
    user.set_username(kAdmin);
    pb::Auth::TotpQrCode first, second;
    ASSERT_TRUE(call(&Stub::AuthGenerateTotpQrCode, user, first, admin()).ok());
    ASSERT_TRUE(call(&Stub::AuthGenerateTotpQrCode, user, second, admin()).ok());
    EXPECT_EQ(first.secret(), second.secret());
    EXPECT_EQ(first.issuer(), "KOVA");
    EXPECT_NE(first.auth_uri().find("otpauth://totp/KOVA:kovaadmin?secret=" + first.secret()),
              std::string::npos);
    EXPECT_EQ(first.qr_png().substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    pb::Auth::BindTotp bind;
    bind.set_username(kAdmin);
    // A code from the wrong step is refused; one a step off is accepted.
    bind.set_code(devmanager::totp::code(first.secret(), nowSeconds() - 2 * devmanager::totp::kStepSeconds));
    EXPECT_EQ(reason(call(&Stub::AuthBindTotp, bind, admin())), "invalid TOTP code");
    bind.set_code(devmanager::totp::code(first.secret(), nowSeconds() - devmanager::totp::kStepSeconds));
    ASSERT_TRUE(call(&Stub::AuthBindTotp, bind, admin()).ok());

    pb::User::Info info;
    ASSERT_TRUE(call(&Stub::UserGet, user, info, admin()).ok());
    EXPECT_TRUE(info.totp());
    // Unbinding succeeds once, and a second unbind reports that nothing is bound.
    ASSERT_TRUE(call(&Stub::AuthUnbindTotp, user, admin()).ok());
    EXPECT_EQ(reason(call(&Stub::AuthUnbindTotp, user, admin())),
              "no authenticator app is bound to this account");
}

// Binding an address and enabling MFA makes the first step offer email with that address. The
// temporary token may then request a code only for that address.
TEST_F(AuthTest, EmailSecondFactorUsesTheCodeSentWithTheTemporaryToken) {
    pb::Auth::BindEmail bind;
    bind.set_username(kAdmin);
    bind.set_email("admin@example.com");
    bind.set_code(sendEmailCode("admin@example.com", admin(), true));
    ASSERT_TRUE(call(&Stub::AuthBindEmail, bind, admin()).ok());
    pb::User::Username user;
    user.set_username(kAdmin);
    ASSERT_TRUE(call(&Stub::AuthEnableUserMfa, user, admin()).ok());

    pb::Auth::LoginResult half;
    const std::string temporary = halfSignIn(half);
    EXPECT_EQ(half.mfa_methods().email(), "admin@example.com");
    EXPECT_FALSE(half.mfa_methods().totp());

    // The temporary token has codes sent to the account's own address only.
    pb::Auth::Email other;
    other.set_email("alice@example.com");
    EXPECT_EQ(reason(call(&Stub::AuthSendCodeToEmail, other, temporary)),
              "this address is not bound to the account that is signing in");

    // The code requested with the temporary token is the one the second step accepts.
    const std::string code = sendEmailCode("admin@example.com", temporary);
    pb::Auth::Tokens tokens;
    ASSERT_TRUE(secondFactor(temporary, pb::Auth::MFA_METHOD_EMAIL, code, tokens).ok());
    EXPECT_TRUE(adminInfo(tokens.access_token()).ok());
}

// Four wrong codes are tolerated. The fifth ends the attempt with its own reason, and after that
// the temporary token is revoked.
TEST_F(AuthTest, TooManyWrongSecondFactorCodesEndTheSignIn) {
    enrolTotp();
    pb::Auth::LoginResult half;
    const std::string temporary = halfSignIn(half);
    pb::Auth::Tokens tokens;
    // The replies to these four attempts are ignored; only the fifth and sixth attempts are
    // checked.
    for (int i = 0; i < 4; ++i) secondFactor(temporary, pb::Auth::MFA_METHOD_TOTP, "abcdef", tokens);
    EXPECT_EQ(reason(secondFactor(temporary, pb::Auth::MFA_METHOD_TOTP, "abcdef", tokens)),
              "too many wrong codes; sign in again");
    EXPECT_EQ(reason(secondFactor(temporary, pb::Auth::MFA_METHOD_TOTP, "abcdef", tokens)),
              "temporary sign-in token revoked");
}

// With MFA enabled but no factor bound, password sign-in still yields a full session, and the
// profile reports need_mfa.
TEST_F(AuthTest, MfaWithoutABoundFactorDoesNotLockTheAccountOut) {
    pb::User::Username user;
    user.set_username(kAdmin);
    ASSERT_TRUE(call(&Stub::AuthEnableUserMfa, user, admin()).ok());
    signIn(kAdmin, kAdminPassword);  // asserts a full session
    pb::User::AdminInfo info;
    ASSERT_TRUE(call(&Stub::AdminUserInfo, pb::Empty(), info, admin()).ok());
    EXPECT_TRUE(info.need_mfa());
}

TEST_F(AuthTest, EmailCodeSignInTakesEachCodeOnceAndInTime) {
    // Signs in with a mixed-case address although the code was sent to the lower-case form, so
    // address matching ignores case.
    auto login = [&](const std::string& code, pb::Auth::LoginResult& reply) {
        pb::Auth::LoginWithEmail req;
        req.set_email("Alice@Example.com");
        req.set_email_code(code);
        req.mutable_device_info()->set_id("alice-laptop");
        return call(&Stub::AuthLoginWithEmailCode, req, reply);
    };
    const std::string code = sendEmailCode("alice@example.com");
    pb::Auth::LoginResult reply;
    ASSERT_TRUE(login(code, reply).ok());
    EXPECT_FALSE(reply.token().access_token().empty());
    // A used code is gone, so the second attempt finds nothing pending.
    EXPECT_EQ(reason(login(code, reply)),
              "no verification code is pending for this address; request one first");

    const std::string late = sendEmailCode("alice@example.com");
    // Five minutes after sending, the pending code counts as expired.
    advanceSeconds(5 * 60);
    EXPECT_EQ(reason(login(late, reply)), "verification code expired; request a new one");
}

// Without checkOccupied an address needs an existing account; with it the address must be unused.
// A malformed address gets INVALID_ARGUMENT.
TEST_F(AuthTest, CodeSendingChecksWhoUsesTheAddress) {
    struct Case {
        const char* email;
        bool checkOccupied;
        grpc::StatusCode code;
    };
    const Case cases[] = {
        {"alice@example.com", false, grpc::StatusCode::OK},             // code sign-in, recovery
        {"nobody@example.com", false, grpc::StatusCode::NOT_FOUND},     // no account to sign in to
        {"alice@example.com", true, grpc::StatusCode::ALREADY_EXISTS},  // binding a taken address
        {"new@example.com", true, grpc::StatusCode::OK},
        {"not an address", false, grpc::StatusCode::INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        pb::Auth::Email req;
        req.set_email(c.email);
        req.set_checkoccupied(c.checkOccupied);
        EXPECT_EQ(call(&Stub::AuthSendCodeToEmail, req).error_code(), c.code)
            << c.email << " " << c.checkOccupied;
    }
}

// The code is requested with '+86' and used with '86', and both forms name the same phone.
TEST_F(AuthTest, PhoneCodeSignInAcceptsTheCountryCodeWithOrWithoutPlus) {
    pb::Auth::Phone phone;
    phone.set_country_code("+86");
    phone.set_number("13800000001");
    pb::Auth::Code code;
    ASSERT_TRUE(call(&Stub::AuthSendCodeToPhone, phone, code).ok());
    pb::Auth::LoginWithPhone req;
    req.mutable_phone()->set_country_code("86");
    req.mutable_phone()->set_number("13800000001");
    req.set_phone_code(code.code());
    pb::Auth::LoginResult reply;
    ASSERT_TRUE(call(&Stub::AuthLoginWithPhoneCode, req, reply).ok());
    EXPECT_FALSE(reply.token().access_token().empty());
}

// Checks the password policy against a weak password, a wrong old one and an unchanged one. After
// a successful change, the calling session survives, other sessions of the account are revoked,
// and only the new password signs in.
TEST_F(AuthTest, PasswordChangesFollowThePolicyAndEndOtherSessions) {
    const auto mine = signIn(kAdmin, kAdminPassword);
    const auto other = signIn(kAdmin, kAdminPassword);
    auto modify = [&](const std::string& oldPassword, const std::string& newPassword) {
        pb::Auth::ModifyPasswordRequest req;
        req.set_username(kAdmin);
        req.set_old_password(oldPassword);
        req.set_new_password(newPassword);
        return call(&Stub::AuthModifyPassword, req, mine.access_token());
    };
    const grpc::Status weak = modify(kAdminPassword, "password1");
    EXPECT_EQ(weak.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    // Only the phrase 'regexp pattern' is checked in this message, not its full text.
    EXPECT_NE(weak.error_message().find("regexp pattern"), std::string::npos) << weak.error_message();
    EXPECT_EQ(reason(modify("Wrong!pass1", "N3w!password")), "the old password is not correct");
    EXPECT_EQ(reason(modify(kAdminPassword, kAdminPassword)),
              "the new password must differ from the old one");

    ASSERT_TRUE(modify(kAdminPassword, "N3w!password").ok());
    EXPECT_TRUE(adminInfo(mine.access_token()).ok());
    EXPECT_EQ(reason(adminInfo(other.access_token())), "access token revoked");
    pb::Auth::LoginResult reply;
    EXPECT_EQ(passwordSignIn(kAdmin, kAdminPassword, reply).error_code(), grpc::StatusCode::UNAUTHENTICATED);
    signIn(kAdmin, "N3w!password");
}

// The username field is given an e-mail address here. Without a pending code the request fails;
// with one, the reply names the account, auditor, whose new password then signs in.
TEST_F(AuthTest, ForgottenPasswordIsResetWithAnEmailCode) {
    pb::Auth::RetrievePasswordRequest req;
    req.set_username("auditor@example.com");
    req.set_new_password("Aud1t!pass");
    req.set_email_code("000000");
    pb::Auth::RetrievePasswordResponse reply;
    EXPECT_EQ(reason(call(&Stub::AuthRetrievePassword, req, reply)),
              "no verification code is pending for this address; request one first");

    req.set_email_code(sendEmailCode("auditor@example.com"));
    ASSERT_TRUE(call(&Stub::AuthRetrievePassword, req, reply).ok());
    EXPECT_EQ(reply.username(), "auditor");
    signIn("auditor", "Aud1t!pass");
}

TEST_F(AuthTest, EveryIssuedCodeIsLoggedWithItsAddressAndPurpose) {
    // The code of the newest log line, which must be a code line for address
    // and purpose.
    auto logged = [&](const std::string& address, const std::string& purpose) {
        // Capture groups: the timestamp, the six-digit code, the address, and the purpose in
        // parentheses.
        static const RE2 codeLine(R"((\S+) verification code (\d{6}) for (.+) \((.+)\))");
        const auto lines = logLines();
        std::string time, code, codeAddress, codePurpose;
        if (lines.empty() ||
            !RE2::FullMatch(lines.back(), codeLine, &time, &code, &codeAddress, &codePurpose)) {
            ADD_FAILURE() << "no code line last in the log: " << (lines.empty() ? "" : lines.back());
            return std::string();
        }
        EXPECT_EQ(time, "2025-10-23T05:36:27.000Z");
        EXPECT_EQ(codeAddress, address);
        EXPECT_EQ(codePurpose, purpose);
        return code;
    };
    auto sendPhoneCode = [&](const std::string& token, bool checkOccupied) {
        pb::Auth::Phone phone;
        phone.set_country_code("+86");
        phone.set_number("13900000009");
        phone.set_checkoccupied(checkOccupied);
        pb::Auth::Code code;
        EXPECT_TRUE(call(&Stub::AuthSendCodeToPhone, phone, code, token).ok());
        return code.code();
    };

    pb::Auth::BindPhone bind;
    bind.set_username(kAdmin);
    // Binding uses '86' while the code was sent for '+86', and the log writes the address as '+86
    // 13900000009'.
    bind.mutable_phone()->set_country_code("86");
    bind.mutable_phone()->set_number("13900000009");
    const std::string bindReply = sendPhoneCode(admin(), true);
    bind.set_code(logged("+86 13900000009", "binding"));
    // The code in the log line is the same as the one in the reply.
    EXPECT_EQ(bind.code(), bindReply);
    ASSERT_TRUE(call(&Stub::AuthBindPhone, bind, admin()).ok());

    pb::User::Username user;
    user.set_username(kAdmin);
    ASSERT_TRUE(call(&Stub::AuthEnableUserMfa, user, admin()).ok());
    pb::Auth::LoginResult half;
    const std::string temporary = halfSignIn(half);
    const std::string factorReply = sendPhoneCode(temporary, false);
    const std::string factor = logged("+86 13900000009", "second factor");
    EXPECT_EQ(factor, factorReply);
    pb::Auth::Tokens tokens;
    ASSERT_TRUE(secondFactor(temporary, pb::Auth::MFA_METHOD_SMS, factor, tokens).ok());

    // Sent for a mixed-case address but logged in lower case, so the address is normalized before
    // logging.
    const std::string signInReply = sendEmailCode("Alice@Example.com");
    pb::Auth::LoginWithEmail byEmail;
    byEmail.set_email("alice@example.com");
    byEmail.set_email_code(logged("alice@example.com", "code sign-in or password retrieval"));
    EXPECT_EQ(byEmail.email_code(), signInReply);
    pb::Auth::LoginResult signedIn;
    ASSERT_TRUE(call(&Stub::AuthLoginWithEmailCode, byEmail, signedIn).ok());

    // One line per code, and never a secret.
    const auto lines = logLines();
    // Three codes were issued (binding, second factor and e-mail sign-in), so there are exactly
    // three lines.
    EXPECT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        for (const std::string& secret : {std::string(kAdminPassword), admin(), temporary,
                                          tokens.access_token(), signedIn.token().access_token()}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

// Called without a call token: the session is named by the access_token field, and a forged value
// gets the same 'invalid access token' reason as a bad call token.
TEST_F(AuthTest, SetNewPasswordTakesTheTokenFromTheRequest) {
    const auto session = signIn(kAdmin, kAdminPassword);
    pb::Auth::SetNewPassword req;
    req.set_access_token(session.access_token());
    req.set_new_password("weak");
    EXPECT_NE(call(&Stub::AuthSetNewPassword, req).error_message().find("regexp pattern"), std::string::npos);
    req.set_new_password("S3t!password");
    ASSERT_TRUE(call(&Stub::AuthSetNewPassword, req).ok());
    signIn(kAdmin, "S3t!password");
    req.set_access_token("forged");
    EXPECT_EQ(reason(call(&Stub::AuthSetNewPassword, req)), "invalid access token");
}

// Login methods and phone countries are readable without any token, and the first listed country
// has phone code '86'.
TEST_F(AuthTest, BareListsNeedNoToken) {
    pb::Auth::LoginMethods methods;
    ASSERT_TRUE(call(&Stub::AuthListLoginMethods, pb::Empty(), methods).ok());
    EXPECT_TRUE(methods.username_and_password());
    EXPECT_FALSE(methods.wechat());
    pb::Auth::CountryList countries;
    ASSERT_TRUE(call(&Stub::AuthListPhoneCountries, pb::Empty(), countries).ok());
    ASSERT_FALSE(countries.items().empty());
    EXPECT_EQ(countries.items(0).phone_code(), "86");
}

}  // namespace
}  // namespace dmtest
