// Secrets that a command also takes from standard input: a value given with
// -p shows in every local user's process list, one piped in does not.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "cli/command.h"

namespace kova {

struct StdinSecret {
    std::string flag;    // the secret's own flag: "password"
    std::string what;    // how help and messages name the secret: "new password"
    bool isNew = false;  // a secret being set, such as a new password
};

// Declares --<flag>-stdin for each secret flag already declared on cmd, and
// adds reading them as a pre-run step: call it before adding the command's
// own checks. Each secret whose -stdin flag is given takes one line of in
// (kMaxInputLine bytes at most), in the order of secrets, and is then set as
// if its own flag had been given, so the command's checks and the
// required-flag check apply unchanged. Giving both forms of one secret is
// refused before anything is read. Typed at a terminal, each is asked for
// on standard error ("New password: ") and read with echo off; a new secret
// is asked for again ("Retype new password: ") and must be typed the same.
void readSecretsFromStdin(cli::Command& cmd, std::istream& in, const std::vector<StdinSecret>& secrets);

}  // namespace kova
