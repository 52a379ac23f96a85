#include "util/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "file_size_limit.h"

namespace util {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kova-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        fs::remove_all(dir_);
    }
    fs::path target() const { return dir_ / "out.txt"; }
    fs::path elsewhere() const { return dir_ / "elsewhere.txt"; }

    static void write(const fs::path& path, const std::string& content, mode_t mode) {
        std::ofstream(path, std::ios::binary) << content;
        fs::permissions(path, fs::perms(mode));
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static mode_t modeOf(const fs::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.insert(entry.path().filename().string());
        return found;
    }

    fs::path dir_;
    mode_t oldMask_ = 0;
};

TEST_F(ReplaceFileTest, ModeFollowsTheRuleAndLinksAreReplacedNotFollowed) {
    struct Case {
        std::string name;
        std::function<void()> before;  // what is at the name
        mode_t mode;
        ModeRule rule;
        mode_t umask;
        mode_t want;
    };
    const auto nothing = [] {};
    const auto file0640 = [&] { write(target(), "old", 0640); };
    const auto file6777 = [&] { write(target(), "old", 06777); };
    const auto nobodysFile0640 = [&] {
        write(target(), "old", 0640);
        ASSERT_EQ(::chown(target().c_str(), 65534, 65534), 0);
    };
    const auto link = [&] { fs::create_symlink(elsewhere(), target()); };
    const auto danglingLink = [&] { fs::create_symlink(dir_ / "absent", target()); };
    const std::vector<Case> cases = {
        {"exact, new file", nothing, 0600, ModeRule::exact, 0277, 0600},
        {"exact over a 0640 file", file0640, 0600, ModeRule::exact, 022, 0600},
        {"exact over a link", link, 0600, ModeRule::exact, 022, 0600},
        {"keepExisting, new file", nothing, 0644, ModeRule::keepExisting, 022, 0644},
        {"keepExisting, new file under umask 077", nothing, 0644, ModeRule::keepExisting, 077, 0600},
        {"keepExisting over a 0640 file", file0640, 0644, ModeRule::keepExisting, 022, 0640},
        {"keepExisting over a 6777 file", file6777, 0644, ModeRule::keepExisting, 022, 0755},
        {"keepExisting over nobody's 0640 file", nobodysFile0640, 0644, ModeRule::keepExisting, 022, 0644},
        {"keepExisting over a link", link, 0644, ModeRule::keepExisting, 022, 0644},
        {"keepExisting over a dangling link", danglingLink, 0644, ModeRule::keepExisting, 022, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target());
        fs::remove(dir_ / "absent");
        write(elsewhere(), "not to be written", 0604);
        c.before();

        ::umask(c.umask);
        Status st = replaceFile(target().string(), "new content", c.mode, c.rule);
        ::umask(022);

        ASSERT_TRUE(st.ok()) << st.error().message();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target())));
        EXPECT_EQ(read(target()), "new content");
        EXPECT_EQ(modeOf(target()), c.want);
        EXPECT_EQ(read(elsewhere()), "not to be written");
        EXPECT_EQ(modeOf(elsewhere()), 0604);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "absent")));
        EXPECT_EQ(names(), (std::set<std::string>{"elsewhere.txt", "out.txt"})) << "a temporary file is left";
    }
}

// A failure leaves the name as it was and no temporary file; both
// functions give the same error for the same obstacle.
TEST_F(ReplaceFileTest, FailuresLeaveEverythingAsItWas) {
    const std::string path = target().string();
    struct Case {
        std::string name;
        std::function<void()> before;
        std::function<Status()> act;
        std::string error;
    };
    const auto replace = [&] {
        return replaceFile(path, std::string(100, 'x'), 0644, ModeRule::keepExisting);
    };
    const auto check = [&] { return checkReplaceable(path, 100); };
    const auto oldFile = [&] { write(target(), "old", 0600); };
    const auto directory = [&] { fs::create_directory(target()); };
    const std::string tooLarge = "write " + path + ": file too large";
    const std::vector<Case> cases = {
        {"replace past a size limit", oldFile, [&] { return testutil::withFileSizeLimit(10, replace); },
         tooLarge},
        {"check past a size limit", oldFile, [&] { return testutil::withFileSizeLimit(10, check); },
         tooLarge},
        {"replace a directory", directory, replace, "open " + path + ": is a directory"},
        {"check a directory", directory, check, "open " + path + ": is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(target());
        c.before();
        const bool wasDirectory = fs::is_directory(target());

        Status st = c.act();

        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().message(), c.error);
        EXPECT_EQ(fs::is_directory(target()), wasDirectory);
        if (!wasDirectory) {
            EXPECT_EQ(read(target()), "old");
        }
        EXPECT_EQ(names(), std::set<std::string>{"out.txt"}) << "a temporary file is left";
    }

    const std::string missing = (dir_ / "no-such-dir" / "out.txt").string();
    EXPECT_EQ(replaceFile(missing, "x", 0644, ModeRule::exact).error().message(),
              "open " + missing + ": no such file or directory");
    EXPECT_EQ(checkReplaceable(missing, 1).error().message(),
              "open " + missing + ": no such file or directory");
}

// A failed system call's error carries its errno; other errors carry none.
TEST_F(ReplaceFileTest, ErrorsCarryTheErrno) {
    const std::string missing = (dir_ / "missing.txt").string();
    EXPECT_EQ(readRegularFile(missing, 16).error().errnoValue(), ENOENT);
    EXPECT_EQ(readRegularFile(dir_.string(), 16).error().errnoValue(), EISDIR);
    write(target(), "too long", 0644);
    EXPECT_EQ(readRegularFile(target().string(), 1).error().errnoValue(), 0);
    EXPECT_EQ(osError("open", missing, EACCES).errnoValue(), EACCES);
}

TEST_F(ReplaceFileTest, CheckReplaceableLeavesNothingBehind) {
    ASSERT_TRUE(checkReplaceable(target().string(), 1 << 16).ok());
    EXPECT_TRUE(names().empty());

    write(target(), "old", 0640);
    fs::create_symlink(target(), dir_ / "link");
    ASSERT_TRUE(checkReplaceable((dir_ / "link").string(), 1 << 16).ok());
    EXPECT_EQ(read(target()), "old");
    EXPECT_EQ(modeOf(target()), 0640);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(names(), (std::set<std::string>{"link", "out.txt"}));
}

}  // namespace
}  // namespace util
