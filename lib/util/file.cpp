#include "util/file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace util {

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int Fd::release() { return std::exchange(fd_, -1); }

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

namespace {

std::string dirName(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Six random letters and digits.
std::string randomSuffix() {
    static constexpr std::string_view kChars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, kChars.size() - 1);
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kChars[pick(generator)];
    return suffix;
}

// The temporary file a stop signal would otherwise leave behind (megabytes
// of an export, or the tokens): the handler removes it, then lets the signal
// take the course it would have taken. Only plain globals reach a handler.
// While the file is being created, renamed or removed the state is busy: the
// thread doing that holds the signals, and a handler that runs in another
// thread (gRPC's) waits for it, so that when the process ends the file is
// in place or gone.
enum TempState : int { kNoTemp, kBusy, kRemovable, kRemovedBySignal };
std::atomic<int> gTempState{kNoTemp};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");
const char* gTempName = nullptr;
constexpr int kCleanupSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr std::size_t kCleanupSignalCount = std::size(kCleanupSignals);
struct sigaction gPreviousActions[kCleanupSignalCount];

extern "C" void removeTempThenResignal(int signal) {
    const int savedErrno = errno;
    for (;;) {
        int state = kRemovable;
        if (gTempState.compare_exchange_strong(state, kRemovedBySignal)) {
            ::unlink(gTempName);
            break;
        }
        if (state != kBusy) break;
    }
    for (std::size_t i = 0; i < kCleanupSignalCount; ++i) {
        if (kCleanupSignals[i] == signal) ::sigaction(signal, &gPreviousActions[i], nullptr);
    }
    // Delivered once the handler returns, with the previous disposition.
    ::raise(signal);
    errno = savedErrno;
}

// While alive, the stop signals that would end the process (their default
// action) run removeTempThenResignal first. A signal that is ignored or
// handled is left alone: its handler may let the save go on. One at a time.
class CleanupOnSignal {
public:
    CleanupOnSignal() {
        struct sigaction action {};
        action.sa_handler = removeTempThenResignal;
        action.sa_mask = signals();
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < kCleanupSignalCount; ++i) {
            ::sigaction(kCleanupSignals[i], nullptr, &gPreviousActions[i]);
            const struct sigaction& previous = gPreviousActions[i];
            if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL) {
                ::sigaction(kCleanupSignals[i], &action, nullptr);
            }
        }
    }
    ~CleanupOnSignal() {
        for (std::size_t i = 0; i < kCleanupSignalCount; ++i) {
            ::sigaction(kCleanupSignals[i], &gPreviousActions[i], nullptr);
        }
    }
    CleanupOnSignal(const CleanupOnSignal&) = delete;
    CleanupOnSignal& operator=(const CleanupOnSignal&) = delete;

    // Runs step, which creates, renames or removes the temporary file with
    // gTempState busy meanwhile, holding the signals in this thread: the
    // handler waits out a busy state, which it cannot do in the thread that
    // set it.
    template <typename Step>
    static auto whileBusy(Step step) {
        const sigset_t held = signals();
        sigset_t before;
        ::pthread_sigmask(SIG_BLOCK, &held, &before);
        auto result = step();
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return result;
    }

private:
    static sigset_t signals() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kCleanupSignals) sigaddset(&set, signal);
        return set;
    }
};

// A new file beside a target, ".<name>.XXXXXX", to be renamed over it once
// complete. It is created exclusively, so nothing already at its name, a
// link included, is ever opened; it is removed unless it took the target's
// place, by a stop signal too. Errors name the target. One at a time.
class TempFile {
public:
    explicit TempFile(std::string target) : target_(std::move(target)) {}
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        CleanupOnSignal::whileBusy([this] {
            int state = kRemovable;
            if (gTempState.compare_exchange_strong(state, kBusy)) ::unlink(name_.c_str());
            gTempState = kNoTemp;
            return 0;
        });
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // mode is reduced by the umask, as for any new file.
    Status create(mode_t mode) {
        constexpr int kAttempts = 100;
        int err = EEXIST;
        for (int i = 0; i < kAttempts && err == EEXIST; ++i) {
            std::string name = dirName(target_) + "/." + baseName(target_) + "." + randomSuffix();
            err = CleanupOnSignal::whileBusy([&] { return createAt(std::move(name), mode); });
            if (err == 0) return {};
        }
        return osError("open", target_, err);
    }
    int fd() const { return fd_; }

    Status renameOverTarget() {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) return osError("close", target_, errno);
        const int err = CleanupOnSignal::whileBusy([this] {
            int state = kRemovable;
            if (!gTempState.compare_exchange_strong(state, kBusy)) return EINTR;  // a signal removed it
            const bool renamed = ::rename(name_.c_str(), target_.c_str()) == 0;
            const int renameErr = errno;
            gTempState = renamed ? kNoTemp : kRemovable;
            return renamed ? 0 : renameErr;
        });
        if (err != 0) return osError("rename", target_, err);
        return {};
    }

private:
    // Creates the file at name: 0, or the errno of the failure.
    int createAt(std::string name, mode_t mode) {
        gTempState = kBusy;
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ < 0) {
            gTempState = kNoTemp;
            return errno;
        }
        name_ = std::move(name);
        gTempName = name_.c_str();
        gTempState = kRemovable;
        return 0;
    }

    CleanupOnSignal cleanup_;  // first in, last out
    std::string target_;
    std::string name_;  // empty until created
    int fd_ = -1;
};

// A directory at path cannot be replaced by a file.
Status refuseDirectory(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return osError("open", path, EISDIR);
    return {};
}

// The bits of a replaced file's mode that its successor keeps: the
// permissions, but never write access for group or others nor the set-id
// and sticky bits, which would hand a later writer the file or its powers.
constexpr mode_t kKeptModeBits = 0755;

// The mode the new file must be set to, when not the one it was created
// with. What is at path is looked at, never followed. Another user's file
// (one planted for us to replace, say) says nothing about what ours should be.
std::optional<mode_t> modeToSet(const std::string& path, mode_t mode, ModeRule rule) {
    if (rule == ModeRule::exact) return mode;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        return st.st_mode & kKeptModeBits;
    }
    return std::nullopt;
}

// "1 MiB", "64 KiB", "100 bytes".
std::string sizeText(size_t bytes) {
    constexpr size_t kKiB = 1024, kMiB = kKiB * kKiB;
    if (bytes != 0 && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
    if (bytes != 0 && bytes % kKiB == 0) return fmt::format("{} KiB", bytes / kKiB);
    return fmt::format("{} bytes", bytes);
}

Error tooLarge(const std::string& path, size_t maxSize) {
    return errorf("read {}: larger than {}", path, sizeText(maxSize));
}

// Reads fd to its end; more than maxSize bytes fail.
Result<std::string> readToEnd(int fd, const std::string& path, size_t maxSize) {
    std::string content;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return osError("read", path, errno);
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) > maxSize - content.size()) return tooLarge(path, maxSize);
        content.append(buf, static_cast<size_t>(n));
    }
    return content;
}

// A copy of the descriptor path names, to write to.
Result<Fd> copyForWriting(int fd, const std::string& path) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return osError("open", path, errno);
    if ((flags & O_ACCMODE) == O_RDONLY) return errorf("open {}: not open for writing", path);
    Fd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.isOpen()) return osError("open", path, errno);
    return copy;
}

// What openInPlace leaves to replaceFile: anything but a name in /dev, which
// the system and every program rely on (a /dev/stderr replaced by a file
// would hold the output, readable by anyone, and take every later program's
// "2>/dev/stderr"), also where a link to /dev leads there.
Result<Fd> leftToReplaceFile(const std::string& path) {
    std::string dir = dirName(path);
    if (char* real = ::realpath(dir.c_str(), nullptr)) {
        dir = real;
        std::free(real);
    }
    if (dir == "/dev" || dir.starts_with("/dev/")) {
        return errorf("open {}: nothing in /dev is created or replaced", path);
    }
    return Fd();
}

}  // namespace

Error osError(std::string_view op, const std::string& path, int err) {
    std::string reason = std::strerror(err);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return Error(fmt::format("{} {}: {}", op, path, reason), err);
}

std::string cleanPath(std::string_view path) {
    if (path.empty()) return ".";
    const bool rooted = path.front() == '/';
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
            // skip
        } else if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(part);
            }
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = rooted ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    return out.empty() ? "." : out;
}

Status makeDirs(const std::string& dir, mode_t mode) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return osError("mkdir", dir, ENOTDIR);
    }
    const std::string parent = dirName(dir);
    if (parent != dir) {
        if (auto s = makeDirs(parent, mode); !s.ok()) return s;
    }
    if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return osError("mkdir", dir, errno);
    return {};
}

Result<std::string> readFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return osError("open", path, errno);
    return readToEnd(fd.get(), path, std::numeric_limits<size_t>::max());
}

Result<std::string> readRegularFile(const std::string& path, size_t maxSize) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return osError("open", path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return osError("stat", path, errno);
    if (S_ISDIR(st.st_mode)) return osError("read", path, EISDIR);
    if (!S_ISREG(st.st_mode)) return errorf("read {}: not a regular file", path);
    if (static_cast<uintmax_t>(st.st_size) > maxSize) return tooLarge(path, maxSize);
    // Bounded again while reading: the file may grow meanwhile.
    return readToEnd(fd.get(), path, maxSize);
}

Status writeFile(const std::string& path, std::string_view content, mode_t mode) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd.isOpen()) return osError("open", path, errno);
    return writeAndClose(std::move(fd), path, content);
}

Status writeAndClose(Fd fd, const std::string& path, std::string_view content) {
    if (!writeAll(fd.get(), content)) return osError("write", path, errno);
    if (::close(fd.release()) != 0) return osError("close", path, errno);
    return {};
}

std::optional<int> namedDescriptor(std::string_view path) {
    static constexpr std::pair<std::string_view, int> kStandard[] = {
        {"/dev/stdin", STDIN_FILENO}, {"/dev/stdout", STDOUT_FILENO}, {"/dev/stderr", STDERR_FILENO}};
    for (const auto& [name, fd] : kStandard) {
        if (path == name) return fd;
    }
    for (std::string_view dir : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(dir)) continue;
        const std::string_view number = path.substr(dir.size());
        int fd = -1;
        const auto [end, err] = std::from_chars(number.data(), number.data() + number.size(), fd);
        if (err == std::errc() && end == number.data() + number.size() && fd >= 0) return fd;
    }
    return std::nullopt;
}

Result<Fd> openInPlace(const std::string& path) {
    if (const std::optional<int> fd = namedDescriptor(path)) return copyForWriting(*fd, path);
    struct stat seen {};
    const bool exists = ::lstat(path.c_str(), &seen) == 0;
    if (path.ends_with('/')) {
        if (exists && S_ISDIR(seen.st_mode)) return leftToReplaceFile(path);
        return osError("open", path, ENOTDIR);
    }
    if (!exists || S_ISREG(seen.st_mode) || S_ISDIR(seen.st_mode)) return leftToReplaceFile(path);
    if (S_ISLNK(seen.st_mode)) {
        // Followed, the link would have the write go elsewhere; replaced, it
        // would lose what it names.
        struct stat linked {};
        if (::stat(path.c_str(), &linked) == 0 && !S_ISREG(linked.st_mode) && !S_ISDIR(linked.st_mode)) {
            return errorf("open {}: a link to a device, FIFO or socket", path);
        }
        return leftToReplaceFile(path);
    }
    if (!S_ISCHR(seen.st_mode) && !S_ISFIFO(seen.st_mode)) {
        return errorf("open {}: not a regular file, character device or FIFO", path);
    }
    Fd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen()) return osError("open", path, errno);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return osError("stat", path, errno);
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        return errorf("open {}: replaced while being opened", path);
    }
    return fd;
}

Status replaceFile(const std::string& path, std::string_view content, mode_t mode, ModeRule rule) {
    if (auto st = refuseDirectory(path); !st.ok()) return st;
    const std::optional<mode_t> finalMode = modeToSet(path, mode, rule);
    TempFile tmp(path);
    if (auto st = tmp.create(mode); !st.ok()) return st;
    if (finalMode && ::fchmod(tmp.fd(), *finalMode) != 0) return osError("chmod", path, errno);
    if (!writeAll(tmp.fd(), content)) return osError("write", path, errno);
    if (::fsync(tmp.fd()) != 0) return osError("sync", path, errno);
    return tmp.renameOverTarget();
}

Status checkReplaceable(const std::string& path, size_t room) {
    if (auto st = refuseDirectory(path); !st.ok()) return st;
    TempFile tmp(path);
    if (auto st = tmp.create(0600); !st.ok()) return st;
    // A full disk or a file-size limit shows here, not only in the write.
    if (const int err = ::posix_fallocate(tmp.fd(), 0, static_cast<off_t>(room)); err != 0) {
        return osError("write", path, err);
    }
    return {};
}

Status syncDirectoryOf(const std::string& path) {
    const std::string dir = dirName(path);
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isOpen()) return osError("open", dir, errno);
    if (::fsync(fd.get()) != 0) return osError("sync", dir, errno);
    return {};
}

Status removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return osError("remove", path, errno);
    return {};
}

}  // namespace util
