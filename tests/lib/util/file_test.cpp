/*
 * Tests util's file replacement and opening functions. replaceFile and checkReplaceable are run
 * under mode rules, links, failures and stop signals, and openInPlace, named descriptors and write
 * errors are tested after them. ReplaceFileTest gives each test a fresh directory under the system
 * temporary directory and a umask of 022, and TearDown undoes both. OpenInPlaceTest reuses that
 * fixture unchanged. Most tests run a table of cases through one body and then compare the
 * directory's names, so a temporary file left behind fails the case. The stop-signal test runs
 * replaceFile in a forked child, so the signal ends only that child.
 */
#include "util/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "file_size_limit.h"

namespace util {
namespace {

namespace fs = std::filesystem;

// The fixture's directory is where the tests create their files, so names() can spot any leftover
// entry.
class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, which is why it needs a writable buffer. A null
        // result fails SetUp, and the test body then does not run.
        std::string tmpl = (fs::temp_directory_path() / "kova-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // A fixed umask makes the modes of newly created files predictable. The caller's mask is
        // kept for TearDown.
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        fs::remove_all(dir_);
    }
    fs::path target() const { return dir_ / "out.txt"; }
    fs::path elsewhere() const { return dir_ / "elsewhere.txt"; }

    // fs::permissions sets the exact mode after creation, so the umask cannot change the mode a
    // case starts with, including 06777.
    static void write(const fs::path& path, const std::string& content, mode_t mode) {
        std::ofstream(path, std::ios::binary) << content;
        fs::permissions(path, fs::perms(mode));
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // lstat inspects a link itself rather than its target. The 07777 mask keeps the permission,
    // setuid, setgid and sticky bits and drops the file type.
    static mode_t modeOf(const fs::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    // Lists every entry in the directory by name. Tests compare this with the names they made to
    // detect leftovers.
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
    // Changing the owner to uid and gid 65534 needs the privilege to change ownership.
    const auto nobodysFile0640 = [&] {
        write(target(), "old", 0640);
        ASSERT_EQ(::chown(target().c_str(), 65534, 65534), 0);
    };
    const auto link = [&] { fs::create_symlink(elsewhere(), target()); };
    const auto danglingLink = [&] { fs::create_symlink(dir_ / "absent", target()); };
    // Worked modes: keepExisting over 06777 gives 0755, which is 0777 with umask 022 removed. A
    // new file under umask 077 gets 0644 & ~077 = 0600. exact gives 0600 even under umask 0277.
    // Over nobody's file or a link, the requested 0644 is used, not 0640 or the link target's
    // 0604.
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
        // Each case starts from the same state: no target and no "absent". elsewhere.txt is
        // rewritten with mode 0604, so any write or chmod through a link shows up in the checks
        // below.
        fs::remove(target());
        fs::remove(dir_ / "absent");
        write(elsewhere(), "not to be written", 0604);
        c.before();

        ::umask(c.umask);
        // The case's umask is in force only for this call and is set back to 022 right after it.
        Status st = replaceFile(target().string(), "new content", c.mode, c.rule);
        ::umask(022);

        ASSERT_TRUE(st.ok()) << st.error().message();
        // symlink_status does not follow links, so a link still standing at the target fails this
        // check.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target())));
        EXPECT_EQ(read(target()), "new content");
        EXPECT_EQ(modeOf(target()), c.want);
        EXPECT_EQ(read(elsewhere()), "not to be written");
        EXPECT_EQ(modeOf(elsewhere()), 0604);
        // Writing through the dangling link would have created "absent", so it must not exist.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "absent")));
        // Any name beyond these two is a leftover temporary file.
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
    // 100 bytes exceed the 10-byte file-size limit that the cases below apply.
    const auto replace = [&] {
        return replaceFile(path, std::string(100, 'x'), 0644, ModeRule::keepExisting);
    };
    // Given the same size, checkReplaceable must meet the same limit and report the same message
    // as replaceFile.
    const auto check = [&] { return checkReplaceable(path, 100); };
    const auto oldFile = [&] { write(target(), "old", 0600); };
    const auto directory = [&] { fs::create_directory(target()); };
    const std::string tooLarge = "write " + path + ": file too large";
    // withFileSizeLimit lowers the limit only around the call and ignores SIGXFSZ meanwhile, so
    // the write fails with an error instead of ending the process.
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
        // remove_all is used because an earlier case may have left a directory at the target.
        fs::remove_all(target());
        c.before();
        // Recorded before the call, so the check afterwards shows that the call neither removed
        // nor created a directory.
        const bool wasDirectory = fs::is_directory(target());

        Status st = c.act();

        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().message(), c.error);
        EXPECT_EQ(fs::is_directory(target()), wasDirectory);
        // Only a file has content to compare, and it must still read "old".
        if (!wasDirectory) {
            EXPECT_EQ(read(target()), "old");
        }
        EXPECT_EQ(names(), std::set<std::string>{"out.txt"}) << "a temporary file is left";
    }

    // A missing parent directory makes the open fail. Both functions name the full path in the
    // same message.
    const std::string missing = (dir_ / "no-such-dir" / "out.txt").string();
    EXPECT_EQ(replaceFile(missing, "x", 0644, ModeRule::exact).error().message(),
              "open " + missing + ": no such file or directory");
    EXPECT_EQ(checkReplaceable(missing, 1).error().message(),
              "open " + missing + ": no such file or directory");
}

// A failed system call's error carries its errno; other errors carry none.
TEST_F(ReplaceFileTest, ErrorsCarryTheErrno) {
    const std::string missing = (dir_ / "missing.txt").string();
    // These errno values come from the failed system call: ENOENT for a missing file, EISDIR when
    // the path is a directory.
    EXPECT_EQ(readRegularFile(missing, 16).error().errnoValue(), ENOENT);
    EXPECT_EQ(readRegularFile(dir_.string(), 16).error().errnoValue(), EISDIR);
    write(target(), "too long", 0644);
    // The 8-byte file is over the 1-byte limit, so it is refused by the size check rather than by
    // a system call, and the error carries errno 0.
    EXPECT_EQ(readRegularFile(target().string(), 1).error().errnoValue(), 0);
    EXPECT_EQ(osError("open", missing, EACCES).errnoValue(), EACCES);
}

TEST_F(ReplaceFileTest, CheckReplaceableLeavesNothingBehind) {
    // Checking an absent target creates nothing, not even the target itself.
    ASSERT_TRUE(checkReplaceable(target().string(), 1 << 16).ok());
    EXPECT_TRUE(names().empty());

    write(target(), "old", 0640);
    fs::create_symlink(target(), dir_ / "link");
    // When checked through a link, the link stays a link, and the file it points at keeps its
    // content and its 0640 mode.
    ASSERT_TRUE(checkReplaceable((dir_ / "link").string(), 1 << 16).ok());
    EXPECT_EQ(read(target()), "old");
    EXPECT_EQ(modeOf(target()), 0640);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(names(), (std::set<std::string>{"link", "out.txt"}));
}

// A stop signal while the content is being written (here, raised the moment
// the file-size limit is reached, so the temporary file holds part of it)
// removes the temporary file and ends the process as the signal would have.
TEST_F(ReplaceFileTest, StopSignalLeavesNoTemporaryFile) {
    static int gSignal = 0;  // the handler below can reach only a global
    // Each stop signal is tried in turn, with a fresh "old" target and a fresh child.
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        write(target(), "old", 0644);
        gSignal = signal;
        // The child runs the replacement, so its death by signal ends only the child while the
        // parent inspects the directory.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A zero core limit keeps SIGQUIT's default core dump from writing a file. The 10-byte
            // size limit stops the 100-byte write partway through.
            const rlimit noCore{0, 0}, tenBytes{10, 10};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setrlimit(RLIMIT_FSIZE, &tenBytes);
            // The write past the limit delivers SIGXFSZ, and this handler raises the signal under
            // test, so the stop arrives mid-write. _exit(0) runs only if the process survives that
            // signal, which the check below rejects.
            std::signal(SIGXFSZ, [](int) { ::raise(gSignal); });
            (void)replaceFile(target().string(), std::string(100, 'x'), 0644, ModeRule::exact);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must have died of that very signal rather than by exiting.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(read(target()), "old");
        EXPECT_EQ(names(), std::set<std::string>{"out.txt"}) << "a temporary file is left";
    }
}

// A separate name for the openInPlace tests, with the fixture unchanged.
class OpenInPlaceTest : public ReplaceFileTest {};

// Only a character device or a FIFO is opened; what replaceFile takes is
// left to it, anything else is refused, and nothing is created or changed.
TEST_F(OpenInPlaceTest, OpensDevicesAndFifosOnly) {
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    const auto at = [&](const std::string& name) { return (dir_ / name).string(); };
    // A character device with /dev/null's device number, made in the test directory. Creating a
    // device node generally needs privilege.
    ASSERT_EQ(::mknod(at("null").c_str(), S_IFCHR | 0666, null.st_rdev), 0);
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    // Holding the read end keeps a reader on the FIFO for the whole loop. It is closed at the end
    // of the test.
    const int reader = ::open(at("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // no wait to open
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::mknod(at("block").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
    write(dir_ / "file", "old", 0644);
    fs::create_directory(dir_ / "dir");
    fs::create_symlink(dir_ / "file", dir_ / "link-to-file");
    fs::create_symlink(dir_ / "dir", dir_ / "link-to-dir");
    fs::create_symlink(dir_ / "absent", dir_ / "dangling");
    fs::create_symlink(dir_ / "null", dir_ / "link-to-null");
    // A snapshot of the names after setup, which the loop must not add to.
    const std::set<std::string> made = names();

    struct Case {
        std::string path;
        bool opened;
        std::string error;  // empty: none
    };
    const std::string special = ": not a regular file, character device or FIFO";
    // Three outcomes are checked: an open descriptor for the device or FIFO, success without an
    // open descriptor for paths replaceFile handles, or an exact error message.
    const std::vector<Case> cases = {
        {at("null"), true, ""},
        {at("fifo"), true, ""},
        {at("absent"), false, ""},
        {at("file"), false, ""},
        {at("dir"), false, ""},
        {at("dir") + "/", false, ""},
        {at("link-to-file"), false, ""},
        {at("link-to-dir"), false, ""},
        {at("dangling"), false, ""},
        {at("block"), false, "open " + at("block") + special},
        {at("link-to-null"), false, "open " + at("link-to-null") + ": a link to a device, FIFO or socket"},
        {at("absent") + "/", false, "open " + at("absent") + "/: not a directory"},
        {at("file") + "/", false, "open " + at("file") + "/: not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Result<Fd> fd = openInPlace(c.path);
        // Success is expected exactly where no error message is given.
        ASSERT_EQ(fd.ok(), c.error.empty());
        if (!fd.ok()) {
            EXPECT_EQ(fd.error().message(), c.error);
        } else {
            EXPECT_EQ(fd->isOpen(), c.opened);
        }
    }
    EXPECT_EQ(names(), made);
    EXPECT_EQ(read(dir_ / "file"), "old");
    ::close(reader);
}

// Only the names the system gives open descriptors name one; anything else
// under them is a path like any other.
TEST(NamedDescriptorTest, TheSystemsNamesOfDescriptors) {
    // Only exact names count: /dev/stdin, /dev/stdout, /dev/stderr, or /dev/fd/ or /proc/self/fd/
    // followed by plain decimal digits. Signs, suffixes, a number too large for an int and other
    // processes' fd directories give nullopt.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"/dev/stdin", 0},
        {"/dev/stdout", 1},
        {"/dev/stderr", 2},
        {"/dev/fd/0", 0},
        {"/dev/fd/17", 17},
        {"/proc/self/fd/2", 2},
        {"/dev/fd/", std::nullopt},
        {"/dev/fd/-1", std::nullopt},
        {"/dev/fd/+1", std::nullopt},
        {"/dev/fd/1x", std::nullopt},
        {"/dev/fd/99999999999", std::nullopt},
        {"/dev/stderr2", std::nullopt},
        {"/proc/1/fd/2", std::nullopt},
        {"/tmp/dev/stderr", std::nullopt},
        {"dev/stderr", std::nullopt},
    };
    for (const auto& [path, fd] : cases) EXPECT_EQ(namedDescriptor(path), fd) << path;
}

TEST_F(OpenInPlaceTest, WriteErrorsNameThePath) {
    struct stat full {};
    ASSERT_EQ(::stat("/dev/full", &full), 0);
    const std::string path = (dir_ / "full").string();
    // A character device with /dev/full's number, so every write fails with ENOSPC, and the
    // message must name this path.
    ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, full.st_rdev), 0);
    Result<Fd> fd = openInPlace(path);
    ASSERT_TRUE(fd.ok() && fd->isOpen());
    // The descriptor is moved in, so writeAndClose owns it from here on.
    const Status st = writeAndClose(std::move(*fd), path, "export");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "write " + path + ": no space left on device");
}

}  // namespace
}  // namespace util
