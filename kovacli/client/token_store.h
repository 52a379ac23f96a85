// The session token file: the access and refresh tokens of the signed-in
// administrator, kept between invocations in the user's config directory.
// Commands reach it only through App::tokens.
#pragma once

#include <string>

#include "util/error.h"

namespace kova {

struct Tokens {
    std::string accessToken;   // "access_token"
    std::string refreshToken;  // "refresh_token"
};

// The file that keeps the tokens: <dir>/tokens.json, where dir is
// $XDG_CONFIG_HOME/KOVAMCLI or $HOME/.config/KOVAMCLI unless the store was
// given its own. The environment is read at each use, so a missing HOME is
// the error of the command that needs the file, not of every command.
class TokenStore {
public:
    TokenStore() = default;
    explicit TokenStore(std::string directory) : fixedDirectory_(std::move(directory)) {}

    util::Result<std::string> directory() const;
    util::Result<std::string> path() const;

    // The file must be a regular file of at most 1 MiB: anything else at its
    // name (a FIFO, a device) is refused without waiting on it or reading it.
    util::Result<Tokens> load() const;
    // Replaces the file atomically with one of mode 0600: a failed save
    // keeps the old session.
    util::Status save(const Tokens& tokens) const;
    // Whether a save could succeed now, failing with the error it would
    // give. Commands that obtain new tokens ask before the Manager hands
    // them out, since the Manager revokes the old pair as it does.
    util::Status checkSavable() const;
    util::Status clear() const;

private:
    // The file's path, its directory created.
    util::Result<std::string> prepareDirectory() const;

    std::string fixedDirectory_;
};

// The file's exact bytes: compact JSON, HTML-safe escapes, no final newline.
std::string encodeTokens(const Tokens& tokens);
util::Result<Tokens> decodeTokens(const std::string& json);

}  // namespace kova
