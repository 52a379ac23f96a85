/*
 * Tests TokenStore, which keeps an access token and a refresh token as compact JSON in
 * KOVAMCLI/tokens.json under the config directory, and decodeTokens, its lenient decoder. The
 * fixture gives each test a fresh temporary directory as $XDG_CONFIG_HOME and a fixed umask, so
 * paths and file modes are predictable. Its helpers read, write and inspect the file directly
 * rather than through the store. The tests cover the exact bytes written, the resulting modes,
 * what happens to whatever already sits at the file's name, decoding errors that must not echo
 * file content, leaving the old file intact on failure, and the lookup of the config directory.
 */
#include "client/token_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "file_size_limit.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// Points the token store at a private directory for each test.
class TokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kova-token-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs the string's mutable buffer. A null
        // result means no directory was made, and the assertion stops the test.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // With $XDG_CONFIG_HOME pointing here, the store resolves its file to
        // dir_/KOVAMCLI/tokens.json, the same path file() builds.
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        // Fixing the umask at 022 keeps the checked modes from depending on the caller's umask;
        // the old value is kept for TearDown.
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        unsetenv("XDG_CONFIG_HOME");
        // Removing the whole tree also drops any KOVAMCLI directory, link or stray file a test
        // left behind.
        fs::remove_all(dir_);
    }
    fs::path file() const { return dir_ / "KOVAMCLI" / "tokens.json"; }
    std::string read() const {
        std::ifstream in(file(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string& content) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << content;
    }
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type. stat follows symlinks, and if it fails st stays zeroed, so the result is 0.
    static mode_t modeOf(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    // Counts every entry in the KOVAMCLI directory, so a temporary file left next to tokens.json
    // shows up as a second entry.
    size_t entriesInStore() const {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()));
    }

    fs::path dir_;
    mode_t oldMask_ = 0;
};

TEST_F(TokenStoreTest, SavesExactCompactBytesWithHtmlSafeEscapes) {
    ASSERT_TRUE(TokenStore().save({"a<b>&c\"d\\e\nf\x01g\u2028", "r\xff"}).ok());
    EXPECT_EQ(read(),
              R"({"access_token":"a\u003cb\u003e\u0026c\"d\\e\nf\u0001g\u2028","refresh_token":"r\ufffd"})");
}

TEST_F(TokenStoreTest, SaveThenLoadRoundTripsAndSetsModes) {
    ASSERT_TRUE(TokenStore().save({"acc", "ref"}).ok());
    EXPECT_EQ(read(), R"({"access_token":"acc","refresh_token":"ref"})");
    // Under the fixture's umask of 022, the directory must end at 0755 and the file at 0600.
    EXPECT_EQ(modeOf(file().parent_path()), 0755);
    EXPECT_EQ(modeOf(file()), 0600);
    auto tokens = TokenStore().load();
    ASSERT_TRUE(tokens.ok());
    EXPECT_EQ(tokens->accessToken, "acc");
    EXPECT_EQ(tokens->refreshToken, "ref");
}

// Each case clears the directory, recreates elsewhere.json at 0644, then lets before() place a
// loosely permitted file or a symlink to elsewhere.json at the token file's name. The save must
// leave a regular 0600 file there and must not write through the link, so elsewhere.json keeps
// both its text and its mode.
TEST_F(TokenStoreTest, SaveAlwaysLeavesAFileOfMode0600) {
    const fs::path elsewhere = dir_ / "elsewhere.json";
    struct Case {
        std::string name;
        std::function<void()> before;  // what is at the file's name
    };
    const std::vector<Case> cases = {
        {"a 0644 file", [&] { write("{}"), fs::permissions(file(), fs::perms(0644)); }},
        {"a 0666 file", [&] { write("{}"), fs::permissions(file(), fs::perms(0666)); }},
        {"a link to a 0644 file", [&] { fs::create_symlink(elsewhere, file()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file().parent_path());
        fs::create_directories(file().parent_path());
        std::ofstream(elsewhere) << "not the tokens";
        fs::permissions(elsewhere, fs::perms(0644));
        c.before();

        ASSERT_TRUE(TokenStore().save({"a", "b"}).ok());
        // symlink_status does not follow links, so this fails if the name is still a symlink after
        // the save.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
        EXPECT_EQ(modeOf(file()), 0600);
        EXPECT_EQ(read(), R"({"access_token":"a","refresh_token":"b"})");
        std::ifstream in(elsewhere);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not the tokens");
        EXPECT_EQ(modeOf(elsewhere), 0644);
    }
}

TEST_F(TokenStoreTest, DecodesLeniently) {
    struct Case {
        std::string json, access, refresh;
    };
    for (const auto& c : std::vector<Case>{
             {"{}", "", ""},
             {"null", "", ""},
             {R"({"ACCESS_TOKEN":"x","Refresh_Token":"y","other":[1,2]})", "x", "y"},
             {R"({"access_token":"x"})", "x", ""},
             {R"( {"refresh_token":null,"access_token":"\u003c"} )", "<", ""},
         }) {
        SCOPED_TRACE(c.json);
        auto tokens = decodeTokens(c.json);
        ASSERT_TRUE(tokens.ok()) << tokens.error().message();
        EXPECT_EQ(tokens->accessToken, c.access);
        EXPECT_EQ(tokens->refreshToken, c.refresh);
    }
}

TEST_F(TokenStoreTest, LoadFailures) {
    // With no file at all, the store asks the user to log in instead of reporting a read error.
    EXPECT_EQ(TokenStore().load().error().message(), "please login to your admin account first");

    // A directory at the file's path makes the read itself fail, and the message carries the full
    // path.
    fs::create_directories(file());
    EXPECT_EQ(TokenStore().load().error().message(),
              "failed to read tokens file: read " + file().string() + ": is a directory");
}

// The file holds the session itself: a decoding error says what is wrong and
// where, never what it read.
TEST_F(TokenStoreTest, DecodingErrorsNeverQuoteTheFile) {
    const std::string whole = R"({"access_token":"SECRET-A","refresh_token":"SECRET-R"})";
    struct Case {
        std::string content, error;
    };
    // Byte positions count from 1 and point at the first byte that cannot be accepted; for the
    // empty input that is byte 1, one past the end. For "[1E400]" the overflow is reported at byte
    // 6, the last digit of the number. Type errors, such as an array at the top level or a number
    // in a string field, are reported without position.
    for (const auto& c : std::vector<Case>{
             {whole.substr(0, 25), "syntax error at byte 26: invalid string: missing closing quote"},
             {whole.substr(0, whole.size() - 1),
              "syntax error at byte 54: unexpected end of input; expected '}'"},
             {whole + "}", "syntax error at byte 55: unexpected '}'; expected end of input"},
             {whole + "SECRET-X", "syntax error at byte 55: invalid literal"},
             {R"({"access_token":SECRET-A})", "syntax error at byte 17: invalid literal"},
             {R"({"access_token":"SECRET-A" "SECRET-R"})",
              "syntax error at byte 37: unexpected string literal; expected '}'"},
             {"{\"access_token\":\"SECRET\x01-A\"}",
              "syntax error at byte 24: invalid string: control character U+0001 (SOH) must be escaped to "
              "\\u0001"},
             {R"({"access_token":"\uD800SECRET-A"})",
              "syntax error at byte 24: invalid string: surrogate U+D800..U+DBFF must be followed by "
              "U+DC00..U+DFFF"},
             {R"({"access_token":"SECRET\x-A"})",
              "syntax error at byte 25: invalid string: forbidden character after backslash"},
             {"", "syntax error at byte 1: unexpected end of input; expected '[', '{', or a literal"},
             {"{", "syntax error at byte 2: unexpected end of input; expected string literal"},
             {"not json", "syntax error at byte 2: invalid literal"},
             {"{} x", "syntax error at byte 4: invalid literal"},
             {"[1E400]", "number overflow at byte 6"},
             {R"({"other":-1e999,"access_token":"SECRET-A"})", "number overflow at byte 15"},
             {"[1]", "json: cannot unmarshal array into a token record"},
             {R"({"access_token":5,"refresh_token":"SECRET-R"})",
              "json: cannot unmarshal number into field access_token of type string"},
         }) {
        SCOPED_TRACE(c.content);
        write(c.content);
        auto tokens = TokenStore().load();
        ASSERT_FALSE(tokens.ok());
        EXPECT_EQ(tokens.error().message(), "failed to unmarshal tokens: " + c.error);
        // The marker word from the content must not appear anywhere in the message, not even
        // inside the position text.
        EXPECT_EQ(tokens.error().message().find("SECRET"), std::string::npos);
    }
}

TEST_F(TokenStoreTest, FailedSaveLeavesThePreviousFileIntact) {
    ASSERT_TRUE(TokenStore().save({"old-access", "old-refresh"}).ok());
    const std::string before = read();

    // The 100-character access token cannot be written under a 16-byte limit, so the save has to
    // fail with a write error.
    util::Status st = testutil::withFileSizeLimit(16, [] {
        return TokenStore().save({std::string(100, 'n'), "new-refresh"});
    });

    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message().rfind("failed to write tokens file: ", 0), 0u) << st.error().message();
    // The earlier bytes must survive unchanged, and the directory must hold only tokens.json
    // afterwards.
    EXPECT_EQ(read(), before);
    EXPECT_EQ(entriesInStore(), 1u) << "no temporary file is left behind";
}

TEST_F(TokenStoreTest, CheckSavableTriesTheWriteAndLeavesNothing) {
    // Without a file: the directory is made, and stays empty.
    ASSERT_TRUE(TokenStore().checkSavable().ok());
    EXPECT_EQ(entriesInStore(), 0u);

    ASSERT_TRUE(TokenStore().save({"acc", "ref"}).ok());
    const std::string before = read();
    ASSERT_TRUE(TokenStore().checkSavable().ok());
    EXPECT_EQ(read(), before);
    EXPECT_EQ(entriesInStore(), 1u);

    // A write the save could not finish fails the check, as the save would.
    util::Status st = testutil::withFileSizeLimit(1024, [] { return TokenStore().checkSavable(); });
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(),
              "failed to write tokens file: write " + file().string() + ": file too large");
    EXPECT_EQ(read(), before);
    EXPECT_EQ(entriesInStore(), 1u) << "no temporary file is left behind";

    // Replacing the file with a directory makes the check fail when opening, again naming the full
    // path.
    fs::remove(file());
    fs::create_directory(file());
    EXPECT_EQ(TokenStore().checkSavable().error().message(),
              "failed to write tokens file: open " + file().string() + ": is a directory");
}

TEST_F(TokenStoreTest, SaveFailsWhenTheStoreDirectoryCannotBeMade) {
    // A regular file named KOVAMCLI blocks creation of the store directory, and save and
    // checkSavable both report this with the same prefix.
    fs::create_directories(dir_);
    std::ofstream(dir_ / "KOVAMCLI") << "a file in the way";
    for (const util::Status& st : {TokenStore().save({"a", "b"}), TokenStore().checkSavable()}) {
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().message().rfind("failed to create config directory: ", 0), 0u)
            << st.error().message();
    }
}

// Without the fixture, this test sets $XDG_CONFIG_HOME and $HOME per case. A non-empty XDG value
// must be absolute and is normalised, so "/tmp//cfg/" becomes "/tmp/cfg". An empty or unset one
// falls back to $HOME/.config. An empty $HOME with no XDG value is reported as neither being
// defined.
TEST(TokenLocation, FollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string want;  // path, or the error message
    };
    for (const auto& c : std::vector<Case>{
             {"/tmp/cfg", "/home/a", "/tmp/cfg/KOVAMCLI/tokens.json"},
             {"/tmp//cfg/", nullptr, "/tmp/cfg/KOVAMCLI/tokens.json"},
             {"", "/home/a", "/home/a/.config/KOVAMCLI/tokens.json"},
             {nullptr, "/home/a", "/home/a/.config/KOVAMCLI/tokens.json"},
             {"cfg", "/home/a", "failed to get config directory: path in $XDG_CONFIG_HOME is relative"},
             {nullptr, "", "failed to get config directory: neither $XDG_CONFIG_HOME nor $HOME are defined"},
             {nullptr, "home/a", "failed to get config directory: path in $HOME is relative"},
         }) {
        SCOPED_TRACE(c.want);
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        auto path = TokenStore().path();
        // Comparing one string covers both outcomes: the path on success, the error text on
        // failure.
        EXPECT_EQ(path.ok() ? *path : path.error().message(), c.want);
    }
    unsetenv("XDG_CONFIG_HOME");
}

// Save, load and clear each resolve the path first, so all three fail with the same
// config-directory error.
TEST(TokenLocation, EveryOperationReportsARelativeXdgConfigHome) {
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    const std::string want = "failed to get config directory: path in $XDG_CONFIG_HOME is relative";
    EXPECT_EQ(TokenStore().save({"a", "b"}).error().message(), want);
    EXPECT_EQ(TokenStore().load().error().message(), want);
    EXPECT_EQ(TokenStore().clear().error().message(), want);
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kova
