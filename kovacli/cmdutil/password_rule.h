// The password rule for admin and user passwords: 8 to 128 characters of
// ASCII letters, digits and the signs ! [ ] @ # * & $ . _ -, with at least
// one of each kind. The first failing test decides. Its help text, the local
// check and the answer to the Manager's own refusal all live here.
#pragma once

#include <grpcpp/support/status.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.h"

namespace kova {

// The tail of the help of the commands that set a password.
inline constexpr std::string_view kPasswordPolicyHelp =
    "Password Policy:\n"
    "  - Length: 8-128 characters\n"
    "  - Must contain at least one letter (a-zA-Z)\n"
    "  - Must contain at least one number (0-9)\n"
    "  - Must contain at least one special character: !, [, ], @, #, *, &, $, _, ., -";

enum class PasswordFault {
    none,
    empty,
    length,      // fewer than 8 or more than 128 characters
    characters,  // something other than letters, digits and the signs
    classes,     // a letter, a digit or a sign is missing
};

struct PasswordCheck {
    PasswordFault fault = PasswordFault::none;
    std::size_t chars = 0;  // characters (code points; an invalid byte counts one)

    bool ok() const { return fault == PasswordFault::none; }
};

PasswordCheck checkPassword(std::string_view password);

// The rule as an error naming the password as subject: "password",
// "new password", "Password" ("<subject> must be 8-128 characters, got 7
// characters"). Callers add their own tail, if any.
util::Status validatePassword(std::string_view password, std::string_view subject);

// How the Manager words a password its own rule refused: user creation names
// the pattern only, the password changes the strength as well.
enum class ManagerPasswordWords { pattern, patternOrStrength };

// Whether the Manager refused a password by its own rule.
bool isManagerPasswordRefusal(const grpc::Status& status, ManagerPasswordWords words);

// The answer to such a refusal, the whole rule for subject: "<subject> must
// be 8-128 characters and contain at least one letter, one number, and one
// special character (!, [, ], @, #, *, &, $, _, ., -)".
std::string passwordRuleStatement(std::string_view subject);

// The error of a password change (modify, reset) the Manager refused:
// "<failure>: " and then the whole rule when its own rule refused the
// password (patternOrStrength), else its reason.
util::Error passwordChangeError(const grpc::Status& status, std::string_view failure);

}  // namespace kova
