// The password rule for admin and user passwords: 8 to 128 characters of
// ASCII letters, digits and the signs ! [ ] @ # * & $ . _ -, with at least
// one of each kind. The first failing test decides.
#pragma once

#include <cstddef>
#include <string_view>

#include "util/error.h"

namespace kova {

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

}  // namespace kova
