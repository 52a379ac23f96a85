#include "client/token_store.h"

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "text/ascii.h"
#include "util/file.h"
#include "util/json_string.h"

namespace kova {
namespace {

// The established location: existing installations keep their sessions here.
constexpr const char* kStoreDirName = "KOVAMCLI";
constexpr const char* kTokenFileName = "tokens.json";
// Room that any token pair fits in, with a wide margin.
constexpr size_t kTokenFileRoom = 16 * 1024;
// The most of a token file that is read; far beyond any real pair, so a
// larger file is not a session.
constexpr size_t kMaxTokenFileSize = 1024 * 1024;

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
    // Relative, the file would move with the working directory.
    if (dir.front() != '/') return util::Error("path in $HOME is relative");
    return dir + "/.config";
}

// Reads a JSON value into a token field the way a lenient decoder would:
// null leaves the field alone, anything but a string is an error.
util::Status readField(const nlohmann::json& value, const std::string& key, std::string& field) {
    if (value.is_null()) return {};
    if (!value.is_string()) {
        return util::errorf("json: cannot unmarshal {} into field {} of type string", value.type_name(), key);
    }
    field = value.get<std::string>();
    return {};
}

// Finds where and why a JSON text fails to parse, in words that never
// quote it: nlohmann's messages show the token they stopped in, and here
// that is a token of the session.
class JsonErrorFinder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t byte, const std::string&, const nlohmann::json::exception& e) override {
        // The one error that is not a syntax error: 406, a number too large
        // for a double.
        error_ = e.id == 406 ? fmt::format("number overflow at byte {}", byte)
                             : fmt::format("syntax error at byte {}{}", byte, syntaxReason(e.what()));
        return false;
    }

    const std::string& error() const { return error_; }

private:
    // nlohmann's reason, as in "... - unexpected end of input; expected
    // string literal", cut where it would quote the token ("; last read: '").
    static std::string syntaxReason(std::string_view what) {
        const auto dash = what.find(" - ");
        if (dash == std::string_view::npos) return "";
        what.remove_prefix(dash + 3);
        return fmt::format(": {}", what.substr(0, what.find("; last read: ")));
    }

    std::string error_;
};

util::Result<nlohmann::json> parseJson(const std::string& text) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_discarded()) return doc;
    JsonErrorFinder finder;
    nlohmann::json::sax_parse(text, &finder);
    return util::Error(finder.error());
}

util::Status asWriteFailure(const util::Status& written) {
    if (written.ok()) return written;
    return util::errorf("failed to write tokens file: {}", written.error());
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
    auto parsed = parseJson(json);
    if (!parsed.ok()) return parsed.error();
    const nlohmann::json& doc = *parsed;
    Tokens tokens;
    if (doc.is_null()) return tokens;
    if (!doc.is_object()) {
        return util::errorf("json: cannot unmarshal {} into a token record", doc.type_name());
    }
    // Keys match without regard to case; unknown keys are ignored.
    for (const auto& [key, value] : doc.items()) {
        util::Status st;
        if (text::equalFoldAscii(key, "access_token")) {
            st = readField(value, "access_token", tokens.accessToken);
        } else if (text::equalFoldAscii(key, "refresh_token")) {
            st = readField(value, "refresh_token", tokens.refreshToken);
        }
        if (!st.ok()) return st.error();
    }
    return tokens;
}

util::Result<std::string> TokenStore::prepareDirectory() const {
    auto dir = directory();
    if (!dir.ok()) return dir.error();
    if (auto st = util::makeDirs(*dir, 0755); !st.ok()) {
        return util::errorf("failed to create config directory: {}", st.error());
    }
    return *dir + "/" + kTokenFileName;
}

util::Status TokenStore::save(const Tokens& tokens) const {
    auto path = prepareDirectory();
    if (!path.ok()) return path.error();
    // Written beside the old file and renamed over it, so a failed save
    // never destroys a working session. Always 0600, whatever was there:
    // the tokens are the session itself.
    return asWriteFailure(util::replaceFile(*path, encodeTokens(tokens), 0600, util::ModeRule::exact));
}

util::Status TokenStore::checkSavable() const {
    auto path = prepareDirectory();
    if (!path.ok()) return path.error();
    return asWriteFailure(util::checkReplaceable(*path, kTokenFileRoom));
}

util::Result<Tokens> TokenStore::load() const {
    auto path = this->path();
    if (!path.ok()) return path.error();
    auto content = util::readRegularFile(*path, kMaxTokenFileSize);
    if (!content.ok()) {
        if (content.error().errnoValue() == ENOENT) {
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
