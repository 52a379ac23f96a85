#include "client/token_store.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "util/file.h"
#include "util/json_string.h"

namespace kova {
namespace {

constexpr const char* kStoreDirName = "KOVAMCLI";
constexpr const char* kTokenFileName = "tokens.json";

std::string getenvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

util::Result<std::string> userConfigDir() {
    std::string dir = getenvOrEmpty("XDG_CONFIG_HOME");
    if (!dir.empty()) {
        if (dir.front() != '/') return util::Error("path in $XDG_CONFIG_HOME is relative");
        return dir;
    }
    dir = getenvOrEmpty("HOME");
    if (dir.empty()) return util::Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
    return dir + "/.config";
}


bool equalFoldAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Reads a JSON value into a token field the way a lenient decoder would:
// null leaves the field alone, anything but a string is an error.
util::Status readField(const nlohmann::json& value, const std::string& key, std::string& field) {
    if (value.is_null()) return {};
    if (!value.is_string()) {
        return util::errorf("json: cannot unmarshal {} into field {} of type string",
                            value.type_name(), key);
    }
    field = value.get<std::string>();
    return {};
}

// nlohmann's texts start with an "[json.exception.*]" tag that means
// nothing to an administrator.
std::string jsonErrorText(std::string_view what) {
    if (!what.empty() && what.front() == '[') {
        auto close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    return std::string(what);
}

}  // namespace

util::Result<std::string> TokenStore::directory() const {
    if (!fixedDirectory_.empty()) return fixedDirectory_;
    auto config = userConfigDir();
    if (!config.ok()) return util::errorf("failed to get config directory: {}", config.error());
    return util::cleanPath(*config + "/" + kStoreDirName);
}

util::Result<std::string> TokenStore::path() const {
    auto dir = directory();
    if (!dir.ok()) return dir.error();
    return *dir + "/" + kTokenFileName;
}

std::string encodeTokens(const Tokens& tokens) {
    std::string out = "{\"access_token\":";
    util::appendJsonString(out, tokens.accessToken);
    out += ",\"refresh_token\":";
    util::appendJsonString(out, tokens.refreshToken);
    out += '}';
    return out;
}

util::Result<Tokens> decodeTokens(const std::string& json) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        // Syntax errors and numbers too large for a double alike.
        return util::Error(jsonErrorText(e.what()));
    }
    Tokens tokens;
    if (doc.is_null()) return tokens;
    if (!doc.is_object()) {
        return util::errorf("json: cannot unmarshal {} into a token record", doc.type_name());
    }
    // Keys match without regard to case; unknown keys are ignored.
    for (const auto& [key, value] : doc.items()) {
        util::Status st;
        if (equalFoldAscii(key, "access_token")) {
            st = readField(value, "access_token", tokens.accessToken);
        } else if (equalFoldAscii(key, "refresh_token")) {
            st = readField(value, "refresh_token", tokens.refreshToken);
        }
        if (!st.ok()) return st.error();
    }
    return tokens;
}

util::Status TokenStore::save(const Tokens& tokens) const {
    auto dir = directory();
    if (!dir.ok()) return dir.error();
    if (auto st = util::makeDirs(*dir, 0755); !st.ok()) {
        return util::errorf("failed to create config directory: {}", st.error());
    }
    const std::string path = *dir + "/" + kTokenFileName;
    // Written beside the old file and renamed over it, so a failed save
    // never destroys a working session.
    if (auto st = util::replaceFile(path, encodeTokens(tokens), 0600); !st.ok()) {
        return util::errorf("failed to write tokens file: {}", st.error());
    }
    return {};
}

util::Result<Tokens> TokenStore::load() const {
    auto path = this->path();
    if (!path.ok()) return path.error();
    auto content = util::readFile(*path);
    if (!content.ok()) {
        if (content.error().message().find("no such file") != std::string::npos) {
            return util::Error("please login to your admin account first");
        }
        return util::errorf("failed to read tokens file: {}", content.error());
    }
    auto tokens = decodeTokens(*content);
    if (!tokens.ok()) return util::errorf("failed to unmarshal tokens: {}", tokens.error());
    return tokens;
}

util::Status TokenStore::clear() const {
    auto path = this->path();
    if (!path.ok()) return path.error();
    return util::removeFile(*path);
}

}  // namespace kova
