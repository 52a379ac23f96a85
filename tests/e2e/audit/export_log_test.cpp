// audit export-log -o at what is not a plain file: a device or a FIFO is
// written into, never replaced; other special files are refused; standard
// output under its /dev names is -o -; a terminal gets the export with its
// control characters escaped; an export cut short is a failure; and a signal
// during the write leaves no temporary file. Every node is the test's own,
// made in its working directory (a device with the numbers of /dev/null, say).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "cli_case.h"
#include "manager/web-manager/api.grpc.pb.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
namespace pb = manager::v25::web_manager;

// An audit log anyone could have written into: a window title, a screen
// clear and a clipboard write (OSC 52), beside tabs, a CR LF and a line feed.
const std::string kHostile =
    "time\tuser\n2026-01-01\talice\x1b]0;owned\x07\x1b[2J\x1b]52;c;cm0gLXJmIH4K\x07\r\nend\n";
// The same as a terminal shows it.
const std::string kHostileEscaped =
    "time\tuser\n2026-01-01\talice\\x1b]0;owned\\x07\\x1b[2J\\x1b]52;c;cm0gLXJmIH4K\\x07\\x0d\nend\n";

fake::Reply exportReply(const std::string& content) {
    pb::Audit::Log::ExportResult reply;
    reply.set_content(content);
    return fake::Reply::wire(reply.SerializeAsString());
}

// An export of at least size bytes, in lines.
std::string largeExport(size_t size) {
    std::string content;
    for (int line = 0; content.size() < size; ++line) {
        content += "2026-01-01 00:00:00 login kovaadmin ok #" + std::to_string(line) + "\n";
    }
    return content;
}

// What identifies the node at path: inode, type and mode, device numbers.
std::tuple<ino_t, mode_t, dev_t> nodeAt(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_mode, st.st_rdev};
}

// A character device with the numbers of this machine's device, e.g. /dev/null.
void makeDeviceLike(const fs::path& path, const char* device) {
    struct stat st {};
    ASSERT_EQ(::stat(device, &st), 0);
    ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, st.st_rdev), 0) << std::strerror(errno);
}

void makeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);
}

// The system's /dev/stdout is put back should a run have replaced it, and
// the test fails.
class AuditExportLogTest : public CliTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_symlink(kDevStdout));
        devStdoutLink_ = fs::read_symlink(kDevStdout);
        CliTest::SetUp();
    }
    void TearDown() override {
        CliTest::TearDown();
        if (fs::is_symlink(kDevStdout) && fs::read_symlink(kDevStdout) == devStdoutLink_) return;
        ADD_FAILURE() << "/dev/stdout was replaced";
        fs::remove(kDevStdout);
        fs::create_symlink(devStdoutLink_, kDevStdout);
    }

    // The name kovacli gives to name in the working directory.
    std::string workPath(const std::string& name) const { return (fs::canonical(workDir()) / name).string(); }
    std::set<std::string> workNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(workDir())) names.insert(entry.path().filename());
        return names;
    }

private:
    static inline const fs::path kDevStdout = "/dev/stdout";
    fs::path devStdoutLink_;
};

// The export goes into the device or FIFO, which stays what it was: no file
// takes its place, and a write that fails there is the command's failure.
TEST_F(AuditExportLogTest, DevicesAndFifosAreWrittenIntoNeverReplaced) {
    // A reader holds the FIFO open, so opening it for writing does not wait.
    ASSERT_EQ(::mkfifo((workDir() / "fifo").c_str(), 0644), 0);
    const int reader = ::open((workDir() / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    makeDeviceLike(workDir() / "null", "/dev/null");
    makeDeviceLike(workDir() / "full", "/dev/full");

    struct Row {
        std::string target;
        std::string out, err;
    };
    const std::vector<Row> rows = {
        {"null", "Successfully exported log to file: " + workPath("null") + "\n", ""},
        {"full", "",
         "failed to write audit log to file: write " + workPath("full") + ": no space left on device"},
        {"fifo", "Successfully exported log to file: " + workPath("fifo") + "\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        const auto before = nodeAt(workDir() / row.target);
        runCase({.args = {"audit", "export-log", "-o", row.target},
                 .replies = {{"AuditExportLogs", exportReply(kHostile)}},
                 .out = row.out,
                 .err = row.err});
        EXPECT_EQ(nodeAt(workDir() / row.target), before) << "the node was replaced";
    }
    // Into a FIFO the bytes are exact.
    EXPECT_EQ(readUpTo(reader, kHostile), kHostile);
    ::close(reader);
    EXPECT_EQ(workNames(), (std::set<std::string>{"fifo", "full", "null"}));
}

// A socket, a block device and a link to a device are neither written nor
// replaced; a name ending in "/" must be a directory, which is refused too.
TEST_F(AuditExportLogTest, OtherTargetsAreRefused) {
    makeSocket(workDir() / "socket");
    ASSERT_EQ(::mknod((workDir() / "block").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
    makeDeviceLike(workDir() / "null", "/dev/null");
    fs::create_symlink(workDir() / "null", workDir() / "stderr");
    std::ofstream(workDir() / "file") << "earlier export";
    fs::create_directory(workDir() / "dir");

    const std::string refused = "failed to write audit log to file: open ";
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"socket", refused + workPath("socket") + ": not a regular file, character device or FIFO"},
        {"block", refused + workPath("block") + ": not a regular file, character device or FIFO"},
        {"stderr", refused + workPath("stderr") + ": a link to a device, FIFO or socket"},
        {"absent/", refused + workPath("absent") + "/: not a directory"},
        {"file/", refused + workPath("file") + "/: not a directory"},
        {"dir/", refused + workPath("dir") + "/: is a directory"},
    };
    for (const auto& [target, err] : rows) {
        SCOPED_TRACE(target);
        std::map<std::string, std::tuple<ino_t, mode_t, dev_t>> before;
        for (const std::string& name : workNames()) before[name] = nodeAt(workDir() / name);
        runCase({.args = {"audit", "export-log", "-o", target},
                 .replies = {{"AuditExportLogs", exportReply("new export")}},
                 .err = err});
        for (const auto& [name, node] : before) EXPECT_EQ(nodeAt(workDir() / name), node) << name;
        EXPECT_EQ(workNames().size(), before.size()) << "a file was left";
    }
    EXPECT_EQ(fileContent(workDir() / "file"), "earlier export");
}

// /dev/stdout and /dev/fd/1 are standard output, as -o - is: the export
// alone (the notice about explicit times stays off it), its exact bytes
// into a pipe.
TEST_F(AuditExportLogTest, StandardOutputUnderItsDevNames) {
    for (const std::string target : {"/dev/stdout", "/dev/fd/1", "/dev/../dev/stdout"}) {
        SCOPED_TRACE(target);
        runCase({.args = {"audit", "export-log", "-o", target, "-s", "1761197787000", "-e", "1761197788000"},
                 .replies = {{"AuditExportLogs", exportReply(kHostile)}},
                 .out = kHostile});
    }
    EXPECT_TRUE(workNames().empty());
}

// On a private /dev laid out as the system's: the names of open descriptors
// are written into, even where one leads to a regular file (standard error
// sent to a file, as under cron); one not open for writing is refused; and
// nothing in /dev is ever replaced or created.
TEST_F(AuditExportLogTest, DevNamesOfDescriptorsAreWrittenIntoAndDevIsLeftAlone) {
    SKIP_WITHOUT_MOUNT_NAMESPACE();
    const fs::path dev = home() / "dev";
    fs::create_directory(dev);
    const std::map<std::string, std::string> links = {{"stdin", "/proc/self/fd/0"},
                                                      {"stdout", "/proc/self/fd/1"},
                                                      {"stderr", "/proc/self/fd/2"},
                                                      {"fd", "/proc/self/fd"}};
    for (const auto& [name, target] : links) fs::create_symlink(target, dev / name);
    std::ofstream(dev / "file") << "a file in /dev";
    const fs::path devLink = home() / "devlink";  // /dev by another name
    fs::create_symlink("/dev", devLink);
    const fs::path errFile = home() / "stderr.txt";
    const std::string privateDev = "mount --bind '" + dev.string() + "' /dev";
    const std::string errToFile = privateDev + " && exec 2>'" + errFile.string() + "'";

    struct Row {
        std::string target;
        std::string setup;
        std::string out, err;
        std::string errFileContent;  // what standard error's file holds after
    };
    const std::string done = "Successfully exported log to file: ";
    const std::string refused = "failed to write audit log to file: open ";
    const std::vector<Row> rows = {
        {"/dev/stderr", errToFile, done + "/dev/stderr\n", "", "new export"},
        {"/dev/fd/2", errToFile, done + "/dev/fd/2\n", "", "new export"},
        {"/proc/self/fd/2", errToFile, done + "/proc/self/fd/2\n", "", "new export"},
        {"/proc/self/fd/1", privateDev, "new export", ""},
        {"/dev/stdin", privateDev, "", refused + "/dev/stdin: not open for writing"},
        {"/dev/fd/9", privateDev, "", refused + "/dev/fd/9: bad file descriptor"},
        {"/dev/new", privateDev, "", refused + "/dev/new: nothing in /dev is created or replaced"},
        {"/dev/file", privateDev, "", refused + "/dev/file: nothing in /dev is created or replaced"},
        {"/dev/fd/../file", privateDev, "", refused + "/dev/file: nothing in /dev is created or replaced"},
        {(devLink / "new").string(), privateDev, "",
         refused + (devLink / "new").string() + ": nothing in /dev is created or replaced"},
        {(devLink / "file").string(), privateDev, "",
         refused + (devLink / "file").string() + ": nothing in /dev is created or replaced"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        std::ofstream{errFile};
        runCase({.args = {"audit", "export-log", "-o", row.target},
                 .replies = {{"AuditExportLogs", exportReply("new export")}},
                 .runUnder = inMountNamespace(row.setup),
                 .out = row.out,
                 .err = row.err});
        EXPECT_EQ(fileContent(errFile), row.errFileContent);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dev)) names.insert(entry.path().filename());
        EXPECT_EQ(names, (std::set<std::string>{"fd", "file", "stderr", "stdin", "stdout"}));
        for (const auto& [name, target] : links) {
            EXPECT_TRUE(fs::is_symlink(dev / name) && fs::read_symlink(dev / name) == target) << name;
        }
        EXPECT_EQ(fileContent(dev / "file"), "a file in /dev");
    }
    EXPECT_TRUE(workNames().empty());
}

// At a terminal the export shows with its control characters escaped (tabs
// and line feeds kept), whether the terminal is standard output (-o -,
// /dev/stdout) or the target itself.
TEST_F(AuditExportLogTest, TerminalGetsTheExportEscaped) {
    int master = -1, terminal = -1;
    termios raw{};
    ::cfmakeraw(&raw);  // the screen shows the bytes as written, no CR added
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, &raw, nullptr), 0);
    const std::string terminalPath = ::ttyname(terminal);

    struct Row {
        std::string name;
        std::string target;
        std::string stdoutFile;
        std::string out;
    };
    const std::vector<Row> rows = {
        {"-o -", "-", terminalPath, ""},
        {"-o /dev/stdout", "/dev/stdout", terminalPath, ""},
        {"-o the terminal", terminalPath, "", "Successfully exported log to file: " + terminalPath + "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        runCase({.args = {"audit", "export-log", "-o", row.target},
                 .replies = {{"AuditExportLogs", exportReply(kHostile)}},
                 .stdoutFile = row.stdoutFile,
                 .out = row.out});
        EXPECT_EQ(readUpTo(master, kHostileEscaped), kHostileEscaped);
    }
    ::close(terminal);
    ::close(master);
}

// An export cut short on standard output fails, a reader that went away
// included: with SIGPIPE ignored the write fails with EPIPE, and that is an
// error and status 1, not the quiet end other output gets. Left to SIGPIPE,
// the signal ends kovacli as it ends any program.
TEST_F(AuditExportLogTest, ExportCutShortIsAFailure) {
    const std::string content = largeExport(1 << 20);  // more than a pipe holds
    const std::string pipeline = R"("$0" "$@" | head -c 10; echo " exit ${PIPESTATUS[0]}")";
    runCases({
        {"EPIPE",
         {.args = {"audit", "export-log", "-o", "-"},
          .replies = {{"AuditExportLogs", exportReply(content)}},
          .runUnder = {"/bin/bash", "-c", "trap '' PIPE; " + pipeline},
          .out = content.substr(0, 10) + " exit 1\n",
          .err = "failed to write output: Broken pipe",
          .exit = 0}},
        {"SIGPIPE",
         {.args = {"audit", "export-log", "-o", "-"},
          .replies = {{"AuditExportLogs", exportReply(content)}},
          .runUnder = {"/bin/bash", "-c", pipeline},
          .out = content.substr(0, 10) + " exit 141\n"}},
        {"full disk",
         {.args = {"audit", "export-log", "-o", "-"},
          .replies = {{"AuditExportLogs", exportReply(content)}},
          .stdoutFile = "/dev/full",
          .err = "failed to write output: No space left on device"}},
    });
}

// Sends a signal to the process whose id pidFile holds as soon as a file
// whose name starts with prefix appears in dir.
class SignalWhenCreated {
public:
    SignalWhenCreated(const fs::path& dir, std::string prefix, fs::path pidFile, int signal)
        : inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (inotify_ >= 0) ::inotify_add_watch(inotify_, dir.c_str(), IN_CREATE);
        thread_ = std::thread([this, prefix = std::move(prefix), pidFile = std::move(pidFile), signal] {
            while (!stop_ && !sent_) {
                if (createdOne(prefix)) {
                    ::kill(pidIn(pidFile), signal);
                    sent_ = true;
                }
            }
        });
    }
    ~SignalWhenCreated() {
        stop_ = true;
        thread_.join();
        if (inotify_ >= 0) ::close(inotify_);
    }
    bool sent() const { return sent_; }

private:
    // Whether such a file was created within the next tenth of a second.
    bool createdOne(const std::string& prefix) const {
        pollfd ready{inotify_, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) return false;
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string_view(event->name).starts_with(prefix)) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        return false;
    }
    static pid_t pidIn(const fs::path& pidFile) {
        pid_t pid = 0;
        for (int i = 0; i < 500 && pid <= 0; ++i) {
            std::ifstream(pidFile) >> pid;
            if (pid <= 0) ::usleep(10'000);
        }
        return pid;
    }

    int inotify_;
    std::atomic<bool> stop_ = false, sent_ = false;
    std::thread thread_;
};

// A stop signal while the export is being written (its temporary file holds
// part of it) removes that file; the earlier export stays and kovacli ends
// as the signal ends it.
TEST_F(AuditExportLogTest, SignalDuringTheWriteLeavesNoTemporaryFile) {
    const fake::Reply large = exportReply(largeExport(32 << 20));
    const fs::path pidFile = home() / "kovacli.pid";
    // kovacli runs in the background so that the shell can say its id and
    // how it ended (128 + the signal's number); the shell's own words on the
    // signal are dropped, kovacli's standard error is kept.
    const std::vector<std::string> shell = {"/bin/sh", "-c",
                                            R"(exec 3>&2 2>/dev/null; "$0" "$@" 2>&3 & echo $! > ')" +
                                                pidFile.string() + R"('; wait $!; echo "exit $?")"};
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(pidFile);
        std::ofstream(workDir() / "audit_log.txt") << "earlier export";
        SignalWhenCreated watcher(workDir(), ".audit_log.txt.", pidFile, signal);
        runCase({.args = {"audit", "export-log"},
                 .replies = {{"AuditExportLogs", large}},
                 .runUnder = shell,
                 .out = "exit " + std::to_string(128 + signal) + "\n"});
        EXPECT_TRUE(watcher.sent());
        EXPECT_EQ(workNames(), std::set<std::string>{"audit_log.txt"}) << "a temporary file is left";
        EXPECT_EQ(fileContent(workDir() / "audit_log.txt"), "earlier export");
    }
}

}  // namespace
}  // namespace e2e
