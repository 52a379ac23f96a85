// The building blocks: TOTP, encodings, password hashing, the QR image,
// the value rules and the command line.
#include <gtest/gtest.h>

#include "crypto/crypto.h"
#include "crypto/qr_png.h"
#include "crypto/totp.h"
#include "options.h"
#include "service/shared/request_rules.h"

namespace {

using namespace devmanager;

TEST(TotpTest, MatchesTheRfc6238Sha1Vectors) {
    // RFC 6238 appendix B: the ASCII secret "12345678901234567890", 8 digits.
    const std::string secret = "12345678901234567890";
    // The last time is larger than 2^32 (4294967296), so both the time and the step computed from
    // it must stay 64-bit.
    const std::pair<int64_t, const char*> vectors[] = {
        {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
        {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"},
    };
    for (const auto& [time, code] : vectors) {
        // Each time is turned into its counter by dividing by kStepSeconds before calling
        // codeAtStep. Streaming the time names the failing vector in the output.
        EXPECT_EQ(totp::codeAtStep(secret, time / totp::kStepSeconds, 8), code) << time;
    }
    // Six digits are the last six of the same number.
    const std::string base32 = crypto::base32Encode(secret);
    // The 20-byte secret is 160 bits, which is exactly 32 five-bit groups. The encoding therefore
    // has 32 characters and needs no '=' padding.
    EXPECT_EQ(base32, "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    // code takes the base32 form and a time, and returns six digits. At time 59 that is "287082",
    // the last six digits of the eight-digit "94287082".
    EXPECT_EQ(totp::code(base32, 59), "287082");
}

TEST(TotpTest, AcceptsOneStepEitherWay) {
    const std::string secret = totp::newSecret();
    const int64_t now = 1761197787;
    // Each code is made at now plus the offset. matchingStep must report the step that code was
    // made for, (now + offset) / kStepSeconds, not the step of now.
    for (int64_t offset : {-30, 0, 30}) {
        const auto step = totp::matchingStep(secret, totp::code(secret, now + offset), now);
        ASSERT_TRUE(step.has_value()) << offset;
        EXPECT_EQ(*step, (now + offset) / totp::kStepSeconds);
    }
    // Codes made 60 seconds away fall outside the accepted window, so matchingStep yields an empty
    // optional.
    for (int64_t offset : {-60, 60})
        EXPECT_FALSE(totp::matchingStep(secret, totp::code(secret, now + offset), now));
    // A code of the wrong length does not match. A secret with characters outside base32 also
    // yields no match instead of failing harder.
    EXPECT_FALSE(totp::matchingStep(secret, "12345", now));
    EXPECT_FALSE(totp::matchingStep("not base32!", "123456", now));
}

TEST(TotpTest, ProvisioningUriEscapesTheLabel) {
    // Only the label is percent-escaped: the space becomes %20 and its colon becomes %3A. The
    // colon between issuer and label stays literal, and the query parameters come in this fixed
    // order.
    EXPECT_EQ(totp::provisioningUri("KOVA", "a b:c", "ABC"),
              "otpauth://totp/KOVA:a%20b%3Ac?secret=ABC&issuer=KOVA&algorithm=SHA1&digits=6&period=30");
}

TEST(CryptoTest, Base32RoundTripsAndRejectsForeignCharacters) {
    // The inputs cover every length from 0 to 6 bytes, so each leftover bit count is exercised.
    // The expected encodings carry no '=' padding.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "MY"},
        {"fo", "MZXQ"},
        {"foo", "MZXW6"},
        {"foob", "MZXW6YQ"},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(crypto::base32Encode(plain), encoded);
        std::string decoded;
        // Appending "===" checks that trailing padding is accepted on decode even though the
        // encoder never writes it.
        ASSERT_TRUE(crypto::base32Decode(std::string(encoded) + "===", decoded));
        EXPECT_EQ(decoded, plain);
    }
    std::string out;
    // Decoding accepts lower-case letters.
    EXPECT_TRUE(crypto::base32Decode("mzxw6", out));
    EXPECT_EQ(out, "foo");
    // '1' is not in the base32 alphabet (A–Z and 2–7), so decoding fails.
    EXPECT_FALSE(crypto::base32Decode("MZX1", out));
}

TEST(CryptoTest, PasswordHashesAreSaltedAndVerified) {
    const std::string a = crypto::hashPassword("Secret!1");
    const std::string b = crypto::hashPassword("Secret!1");
    // Hashing the same password twice gives different strings because each hash carries its own
    // salt. Both strings still verify against the password.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_TRUE(crypto::verifyPassword("Secret!1", a));
    EXPECT_TRUE(crypto::verifyPassword("Secret!1", b));
    EXPECT_FALSE(crypto::verifyPassword("Secret!2", a));
    // Each of these stored strings is empty, lacks the expected fields, has a field of the wrong
    // form, or names another scheme. Each must verify as false.
    for (const char* bad : {"", "plain", "pbkdf2-sha256$x$00$00", "pbkdf2-sha256$1$zz$00", "md5$1$00$00"}) {
        EXPECT_FALSE(crypto::verifyPassword("Secret!1", bad)) << bad;
    }
}

TEST(CryptoTest, GeneratedSecretsHaveTheirShape) {
    // The generators are random, so their output shape is checked 20 times. randomPassword must
    // always pass checkPassword, and randomDigits(6) must give exactly six decimal digits.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(rules::checkPassword(crypto::randomPassword()).ok());
        const std::string digits = crypto::randomDigits(6);
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_EQ(digits.size(), 6u);
    }
    const std::string uuid = crypto::randomUuid();
    ASSERT_EQ(uuid.size(), 36u);
    // In the 8-4-4-4-12 layout, index 14 is the first character of the third group, the version
    // digit. '4' marks a random UUID.
    EXPECT_EQ(uuid[14], '4');
    EXPECT_NE(crypto::randomToken(), crypto::randomToken());
    EXPECT_EQ(crypto::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(QrPngTest, IsAPngOfTheSymbolSize) {
    const std::string png = qrPng("otpauth://totp/KOVA:kovaadmin?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    // 33 bytes is the 8-byte signature plus a full IHDR chunk: 4 length + 4 type + 13 data + 4
    // CRC. The width and height read below lie inside that span.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // Reads a big-endian 32-bit value. Casting each byte to unsigned char first keeps bytes of
    // 0x80 and above from sign-extending into the upper bits.
    auto be32 = [&](std::size_t at) {
        return (static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
    };
    // Width sits at offset 16 and height at offset 20, just after the IHDR length and type. Equal
    // values mean the image is square.
    const uint32_t width = be32(16);
    EXPECT_EQ(width, be32(20));
    // (4 × version + 17 modules + 8 of quiet zone) × 4 pixels
    EXPECT_EQ(width % 4, 0u);
    // Worked example for version 2: (8 + 17 + 8) × 4 = 132 pixels. Then 132 / 4 − 25 = 8, and 8 %
    // 4 is 0.
    EXPECT_EQ((width / 4 - 25) % 4, 0u);
    // The IEND type occupies the 4 bytes before the chunk's final 4-byte CRC.
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

TEST(RulesTest, ValuesAreCheckedLikeTheManager) {
    struct Case {
        const char* what;
        grpc::Status status;
        bool ok;
    };
    // Each status is computed when the table is built. Cases sit on the limits: a 2-letter
    // username passes and a 17-letter one fails. A 129-character password (127 letters plus "1!")
    // fails, as does a prefix length of 129. A one-letter user group name fails even though "é"
    // takes two bytes, so length is counted in characters.
    const Case cases[] = {
        {"username", rules::checkUsername("ab"), true},
        {"username 17", rules::checkUsername("abcdefghijklmnopq"), false},
        {"username sign", rules::checkUsername("a#b"), false},
        {"password", rules::checkPassword("Abcdefg1!"), true},
        {"password no sign", rules::checkPassword("Abcdefg12"), false},
        {"password space", rules::checkPassword("Abc defg1!"), false},
        {"password 129", rules::checkPassword(std::string(127, 'a') + "1!"), false},
        {"name Han", rules::checkName("name", "网络一"), true},
        {"name accent", rules::checkName("name", "réseau"), false},
        {"user group name of any signs", rules::checkUserGroupName("# a: 'b'"), true},
        {"user group name of one letter", rules::checkUserGroupName("é"), false},
        {"cidr v4", rules::checkCidr("10.0.0.0/8"), true},
        {"cidr v6", rules::checkCidr("fd00::/129"), false},
        {"cidr word", rules::checkCidr("abc/def"), false},
        {"domain", rules::checkDomain("a.example.com"), true},
        {"domain one label", rules::checkDomain("localhost"), false},
        {"domain underscore", rules::checkDomain("a_b.example.com"), false},
        {"email", rules::checkEmail("x.y@example.com"), true},
        {"email no domain", rules::checkEmail("x@"), false},
        {"phone", rules::checkPhone("86", "13800000001"), true},
        {"phone country", rules::checkPhone("999", "13800000001"), false},
        {"phone letters", rules::checkPhone("86", "1380000x001"), false},
    };
    // The status message is printed only when ok() disagrees with the expected result.
    for (const Case& c : cases) EXPECT_EQ(c.status.ok(), c.ok) << c.what << ": " << c.status.error_message();
    EXPECT_EQ(rules::clockSeconds("8:00:00"), 8 * 3600);
    // clockSeconds returns seconds since midnight and drops a fractional part: 23:59:59.5 gives
    // 86399. An hour of 24 or a missing seconds field gives no value.
    EXPECT_EQ(rules::clockSeconds("23:59:59.5"), 86399);
    EXPECT_FALSE(rules::clockSeconds("24:00:00"));
    EXPECT_FALSE(rules::clockSeconds("08:00"));
}

TEST(OptionsTest, DefaultsAndValues) {
    // The second argument supplies the admin password when no --admin-password flag is given.
    // nullptr leaves it unset.
    auto options = parseOptions({}, nullptr);
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->listen.text(), "localhost:7926");
    EXPECT_EQ(options->adminUsername, "kovaadmin");
    EXPECT_FALSE(options->adminPassword);
    EXPECT_EQ(options->tokenTtlSeconds, 3600);
    EXPECT_TRUE(options->statePath.empty());
    EXPECT_EQ(options->callDelay.count(), 0);

    // Both "--flag=value" and "--flag value" forms are parsed. The bracketed IPv6 host is stored
    // without brackets, and text() puts them back.
    options = parseOptions({"--listen=[::1]:0", "--state", "s.json", "--token-ttl", "60", "--admin-username",
                            "root1", "--admin-password=Pa55!word", "--call-delay", "20ms"},
                           "Env!pass1");
    ASSERT_TRUE(options.ok()) << options.error().message();
    EXPECT_EQ(options->listen.host, "::1");
    EXPECT_EQ(options->listen.text(), "[::1]:0");
    EXPECT_EQ(options->statePath, "s.json");
    EXPECT_EQ(options->tokenTtlSeconds, 60);
    EXPECT_EQ(options->adminUsername, "root1");
    // The command-line password takes precedence over the second argument "Env!pass1".
    EXPECT_EQ(*options->adminPassword, "Pa55!word");
    EXPECT_EQ(options->callDelay.count(), 20);

    options = parseOptions({}, "Env!pass1");
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(*options->adminPassword, "Env!pass1");
}

TEST(OptionsTest, CallDelayTakesADurationUpToAMinute) {
    // A delay is a whole number followed by ms, s or m, up to 60000 ms. So 1m is accepted while
    // 61s and 2m are refused.
    const std::pair<const char*, int64_t> accepted[] = {
        {"0ms", 0}, {"20ms", 20}, {"1s", 1000}, {"1m", 60000}};
    for (const auto& [text, millis] : accepted) {
        auto options = parseOptions({"--call-delay", text}, nullptr);
        ASSERT_TRUE(options.ok()) << text << ": " << options.error().message();
        EXPECT_EQ(options->callDelay.count(), millis) << text;
    }
    // Refused forms: an empty value, a unit without a number, a bare number, a sign, a space, a
    // decimal point, and an unknown word.
    for (const char* text : {"", "ms", "20", "-5ms", "20 ms", "1.5s", "2m", "61s", "soon"}) {
        EXPECT_FALSE(parseOptions({"--call-delay", text}, nullptr).ok()) << text;
    }
}

TEST(OptionsTest, GenerateTakesCountsOfKindsEachOptional) {
    auto options = parseOptions({}, nullptr);
    ASSERT_TRUE(options.ok());
    EXPECT_FALSE(options->generate);

    // Kinds left out of the list default to 0, and an explicit 0 is allowed.
    options = parseOptions({"--generate", "networks=2000,users=10000,network-groups=0"}, nullptr);
    ASSERT_TRUE(options.ok()) << options.error().message();
    ASSERT_TRUE(options->generate);
    EXPECT_EQ(options->generate->users, 10000);
    EXPECT_EQ(options->generate->userGroups, 0);
    EXPECT_EQ(options->generate->networks, 2000);
    EXPECT_EQ(options->generate->networkGroups, 0);

    // Messages are matched exactly. The trailing comma in "users=1," produces an empty item. Kind
    // names are case-sensitive. Each kind may appear once. users is limited to 0–100000 and
    // networks to 0–40000. "1e3" is not a whole number.
    const std::pair<const char*, const char*> refused[] = {
        {"", "--generate needs kind=count items such as users=10000,networks=200, got ''"},
        {"users", "--generate needs kind=count items such as users=10000,networks=200, got 'users'"},
        {"users=1,", "--generate needs kind=count items such as users=10000,networks=200, got ''"},
        {"groups=5",
         "--generate knows no kind 'groups'; the kinds are users, user-groups, networks, network-groups"},
        {"Users=5",
         "--generate knows no kind 'Users'; the kinds are users, user-groups, networks, network-groups"},
        {"users=5,users=6", "--generate names users twice"},
        {"users=many", "--generate users needs a whole number, got 'many'"},
        {"users=", "--generate users needs a whole number, got ''"},
        {"networks=-1", "--generate networks must be 0-40000, got -1"},
        {"users=100001", "--generate users must be 0-100000, got 100001"},
        {"user-groups=1e3", "--generate user-groups needs a whole number, got '1e3'"},
    };
    for (const auto& [sizes, message] : refused) {
        options = parseOptions({"--generate", sizes}, nullptr);
        ASSERT_FALSE(options.ok()) << sizes;
        EXPECT_EQ(options.error().message(), message);
    }
}

TEST(OptionsTest, ListenAcceptsLoopbackOnly) {
    // Only loopback hosts pass: localhost, any 127.x.y.z address, and [::1]. Wildcard addresses
    // and other names fail. The port must be 0–65535, and both host and port are required.
    const std::pair<const char*, bool> cases[] = {
        {"localhost:7926", true},    {"127.0.0.1:1", true},
        {"127.8.9.10:0", true},      {"[::1]:7926", true},
        {"0.0.0.0:7926", false},     {"[::]:7926", false},
        {"example.com:7926", false}, {"localhost:65536", false},
        {"localhost:", false},       {":7926", false},
    };
    for (const auto& [listen, ok] : cases) EXPECT_EQ(parseListen(listen).ok(), ok) << listen;
}

}  // namespace
