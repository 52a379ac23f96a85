// The session token file: the access and refresh tokens of the signed-in
// administrator, kept between invocations in the user's config directory.
#pragma once

#include <string>

#include "util/error.h"

namespace kova {

struct TokenStore {
    std::string AccessToken;   // "access_token"
    std::string RefreshToken;  // "refresh_token"
};

// $XDG_CONFIG_HOME/KOVAMCLI/tokens.json, or $HOME/.config/KOVAMCLI/tokens.json.
util::Result<std::string> tokenFilePath();

util::Status SaveTokens(const std::string& accessToken, const std::string& refreshToken);
util::Result<TokenStore> LoadTokens();
util::Status ClearTokens();

// The file's exact bytes: compact JSON, HTML-safe escapes, no final newline.
std::string encodeTokens(const TokenStore& tokens);
util::Result<TokenStore> decodeTokens(const std::string& json);

}  // namespace kova
