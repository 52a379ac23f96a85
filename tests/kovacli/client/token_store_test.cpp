#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/token_store.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// Points the token store at a private directory for each test.
class TokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kova-token-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        unsetenv("XDG_CONFIG_HOME");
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
    static mode_t modeOf(const fs::path& p) {
        struct stat st{};
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path dir_;
    mode_t oldMask_ = 0;
};

TEST_F(TokenStoreTest, SavesExactCompactBytesWithHtmlSafeEscapes) {
    ASSERT_TRUE(TokenStore().save({"a<b>&c\"d\\e\nf\x01g\u2028", "r\xff"}).ok());
    EXPECT_EQ(read(), R"({"access_token":"a\u003cb\u003e\u0026c\"d\\e\nf\u0001g\u2028","refresh_token":"r\ufffd"})");
}

TEST_F(TokenStoreTest, SaveThenLoadRoundTripsAndSetsModes) {
    ASSERT_TRUE(TokenStore().save({"acc", "ref"}).ok());
    EXPECT_EQ(read(), R"({"access_token":"acc","refresh_token":"ref"})");
    EXPECT_EQ(modeOf(file().parent_path()), 0755);
    EXPECT_EQ(modeOf(file()), 0600);
    auto tokens = TokenStore().load();
    ASSERT_TRUE(tokens.ok());
    EXPECT_EQ(tokens->accessToken, "acc");
    EXPECT_EQ(tokens->refreshToken, "ref");
}

TEST_F(TokenStoreTest, RewriteKeepsAnExistingFilesMode) {
    write("{}");
    fs::permissions(file(), fs::perms(0644));
    ASSERT_TRUE(TokenStore().save({"a", "b"}).ok());
    EXPECT_EQ(modeOf(file()), 0644);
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
    EXPECT_EQ(TokenStore().load().error().message(), "please login to your admin account first");

    for (const std::string corrupt : {"{", "not json", "[1]", R"({"access_token":5})", "{} x", "[1E400]",
                                      R"({"other":-1e999,"access_token":"x"})"}) {
        SCOPED_TRACE(corrupt);
        write(corrupt);
        auto tokens = TokenStore().load();
        ASSERT_FALSE(tokens.ok());
        EXPECT_EQ(tokens.error().message().rfind("failed to unmarshal tokens: ", 0), 0u) << tokens.error().message();
    }

    fs::remove(file());
    fs::create_directory(file());
    EXPECT_EQ(TokenStore().load().error().message(), "failed to read tokens file: read " + file().string() + ": is a directory");
}

TEST_F(TokenStoreTest, FailedSaveLeavesThePreviousFileIntact) {
    ASSERT_TRUE(TokenStore().save({"old-access", "old-refresh"}).ok());
    const std::string before = read();

    // A file-size limit makes the write fail even for root.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    util::Status st = TokenStore().save({std::string(100, 'n'), "new-refresh"});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message().rfind("failed to write tokens file: ", 0), 0u) << st.error().message();
    EXPECT_EQ(read(), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(TokenStoreTest, SaveFailsWhenTheStoreDirectoryCannotBeMade) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "KOVAMCLI") << "a file in the way";
    util::Status st = TokenStore().save({"a", "b"});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message().rfind("failed to create config directory: ", 0), 0u) << st.error().message();
}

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
         }) {
        SCOPED_TRACE(c.want);
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        auto path = TokenStore().path();
        EXPECT_EQ(path.ok() ? *path : path.error().message(), c.want);
    }
    unsetenv("XDG_CONFIG_HOME");
}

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
