/*
 * Tests the client-side password rule. checkPassword reports the first failing test, in the order
 * empty, length, characters, classes, and counts characters. validatePassword turns a fault into a
 * message naming the subject, isManagerPasswordRefusal recognises the Manager's refusal texts, and
 * passwordRuleStatement spells out the whole rule.
 */
#include "cmdutil/password_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kova::PasswordFault;

TEST(PasswordRuleTest, FirstFailingTestDecides) {
    struct Case {
        std::string password;
        PasswordFault want;
        std::size_t chars;
    };
    // Length is counted in UTF-8 characters and checked before the character set. So "Ab1!ü", at 5
    // characters, fails on length although ü is not allowed. The range is 8 to 128 inclusive:
    // "A1!" plus 125 letters makes 128 and passes, and one more fails. Classes need a letter, a
    // digit and an allowed sign.
    const Case cases[] = {
        {"", PasswordFault::empty, 0},
        {"Ab1!xyz", PasswordFault::length, 7},
        {"Ab1!xyzw", PasswordFault::none, 8},
        {"A1!" + std::string(125, 'a'), PasswordFault::none, 128},
        {"A1!" + std::string(126, 'a'), PasswordFault::length, 129},
        {"Ab1!ü", PasswordFault::length, 5},             // characters, not bytes
        {"Ab1!xyzw\xff", PasswordFault::characters, 9},  // an invalid byte counts one
        {"Ab1! xyzw", PasswordFault::characters, 9},
        {"Ab1!xyzwü", PasswordFault::characters, 9},
        {"Ab1%xyzw", PasswordFault::characters, 8},
        {"Ab1!xyzw\n", PasswordFault::characters, 9},  // $ is the very end of the text
        {"abcd1234", PasswordFault::classes, 8},
        {"abcd!@#$", PasswordFault::classes, 8},
        {"1234[]*&", PasswordFault::classes, 8},
        {"a1[]@#*&$._-", PasswordFault::none, 12},  // every sign is allowed
    };
    for (const Case& c : cases) {
        // chars is reported whatever the fault, so a message can quote it.
        const kova::PasswordCheck check = kova::checkPassword(c.password);
        EXPECT_EQ(check.fault, c.want) << testing::PrintToString(c.password);
        EXPECT_EQ(check.chars, c.chars) << testing::PrintToString(c.password);
    }
}

TEST(PasswordRuleTest, MessagesNameTheSubject) {
    struct Case {
        std::string password;
        const char* subject;
        const char* want;
    };
    // Only the length message quotes the count, and the subject is used exactly as given,
    // including its case.
    const Case cases[] = {
        {"", "password", "password cannot be empty"},
        {"Ab1!xyz", "new password", "new password must be 8-128 characters, got 7 characters"},
        {"Ab1! xyzw", "Password",
         "Password contains invalid characters. Only letters, numbers, and special characters "
         "(!, [, ], @, #, *, &, $, _, ., -) are allowed"},
        {"abcd1234", "password",
         "password must contain at least one letter, one number, and one special character "
         "(!, [, ], @, #, *, &, $, _, ., -)"},
    };
    for (const Case& c : cases) {
        const util::Status status = kova::validatePassword(c.password, c.subject);
        ASSERT_FALSE(status.ok()) << c.password;
        EXPECT_EQ(status.error().message(), c.want);
    }
    // A password passing all four tests gives an ok status.
    EXPECT_TRUE(kova::validatePassword("K#tmo2Rq", "password").ok());
}

// User creation knows the pattern words only; the password changes know the
// strength words too.
TEST(PasswordRuleTest, ManagerRefusalWords) {
    using kova::ManagerPasswordWords;
    struct Case {
        std::string message;
        ManagerPasswordWords words;
        bool want;
    };
    // A strength refusal counts only under patternOrStrength, while an unrelated message counts
    // under neither.
    const Case cases[] = {
        {"password does not match regexp pattern", ManagerPasswordWords::pattern, true},
        {"password does not match regexp pattern", ManagerPasswordWords::patternOrStrength, true},
        {"password strength too low", ManagerPasswordWords::pattern, false},
        {"password strength too low", ManagerPasswordWords::patternOrStrength, true},
        {"user already exists", ManagerPasswordWords::patternOrStrength, false},
    };
    for (const Case& c : cases) {
        // Every case uses INVALID_ARGUMENT, so only the message text decides the outcome here.
        const grpc::Status status(grpc::StatusCode::INVALID_ARGUMENT, c.message);
        EXPECT_EQ(kova::isManagerPasswordRefusal(status, c.words), c.want) << c.message;
    }
    // The statement joins the length range and the class rule in one sentence for the given
    // subject.
    EXPECT_EQ(
        kova::passwordRuleStatement("Password"),
        "Password must be 8-128 characters and contain at least one letter, one number, and one special "
        "character (!, [, ], @, #, *, &, $, _, ., -)");
}

}  // namespace
