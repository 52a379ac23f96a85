/*
 * Generates random passwords for imported users and records each username and password in an
 * owner-only JSON array file that is a complete array after every write. PasswordFile creates the
 * file on the first add, in the working directory or else the token store's directory. Each add
 * writes its entry before the closing bracket and syncs it. An entry stays open until keep
 * confirms it or takeBack removes it by writing a new file renamed over the old one. One mutex
 * serializes add, takeBack, keep and removeIfEmpty.
 */
#include "cmd/user/shared/password_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>

#include "cmdutil/password_rule.h"
#include "util/file.h"
#include "util/json_string.h"

namespace kova {
namespace {

// The password rule's characters; 20 of them give about 120 bits.
constexpr std::string_view kPasswordChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789![]@#*&$._-";
// 73 characters; 256 % 73 = 37, which drawPassword's kLimit accounts for.
constexpr std::size_t kPasswordLength = 20;

// The closing of the array, after the last entry.
constexpr std::string_view kTail = "\n]";

// getrandom may fill less than asked, so it loops until size bytes are in; EINTR retries.
util::Status fillRandom(unsigned char* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::getrandom(buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return util::errorf("failed to generate a password: getrandom: {}", std::strerror(errno));
        buffer += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// One try: every character drawn evenly (bytes past the last whole round
// of the alphabet are dropped).
util::Result<std::string> drawPassword() {
    // 256 - 37 = 219: bytes 0..218 map evenly, three per character. For example byte 100 gives 100
    // % 73 = 27, 'B'. Bytes 219..255 are dropped.
    constexpr unsigned kLimit = 256 - 256 % kPasswordChars.size();
    std::string password;
    // About 85% of each 64-byte batch is accepted, so one batch usually suffices; surplus bytes
    // are discarded.
    while (password.size() < kPasswordLength) {
        unsigned char bytes[64];
        if (auto st = fillRandom(bytes, sizeof bytes); !st.ok()) return st.error();
        for (const unsigned char byte : bytes) {
            if (byte < kLimit && password.size() < kPasswordLength) {
                password += kPasswordChars[byte % kPasswordChars.size()];
            }
        }
    }
    return password;
}

util::Status writeAllAt(int fd, std::string_view bytes, off_t at, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes would loop forever, so it is reported as ENOSPC.
        if (n <= 0) return util::osError("write", path, n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return {};
}

util::Status sync(int fd, const std::string& path) {
    // fdatasync flushes the data without all metadata.
    if (::fdatasync(fd) != 0) return util::osError("fsync", path, errno);
    return {};
}

// Copies size bytes at at of from into to at toAt.
util::Status copyRange(int from, const std::string& fromPath, off_t at, off_t size, int to,
                       const std::string& toPath, off_t toAt) {
    char buffer[65536];
    while (size > 0) {
        const ssize_t n = ::pread(from, buffer, std::min<off_t>(size, sizeof buffer), at);
        if (n < 0 && errno == EINTR) continue;
        // Hitting end of file before size bytes are read is reported as EIO.
        if (n <= 0) return util::osError("read", fromPath, n < 0 ? errno : EIO);
        if (auto st = writeAllAt(to, std::string_view(buffer, static_cast<std::size_t>(n)), toAt, toPath);
            !st.ok()) {
            return st;
        }
        at += n;
        toAt += n;
        size -= n;
    }
    return {};
}

// A new file "[\n]" in dir.
util::Result<NewFile> createIn(const std::string& dir, const std::string& stamp) {
    auto file = createNewFile(dir, "user_import_", stamp);
    if (!file.ok()) return file;
    // "[" at 0, then "\n]" at 1: an empty array whose entries go at offset 1, right after the
    // bracket.
    util::Status st = writeAllAt(file->fd, "[", 0, file->path);
    if (st.ok()) st = writeAllAt(file->fd, kTail, 1, file->path);
    if (st.ok()) st = sync(file->fd, file->path);
    // On failure the half-made file is closed and unlinked, so no partial file is left.
    if (!st.ok()) {
        ::close(file->fd);
        ::unlink(file->path.c_str());
        return st.error();
    }
    return file;
}

}  // namespace

util::Result<std::string> generatePassword() {
    while (true) {
        auto password = drawPassword();
        // A draw may lack a digit or a sign; another is drawn.
        if (!password.ok() || checkPassword(*password).ok()) return password;
    }
}

// The first entry has no leading comma. Empty values are omitted, and both empty gives "{}". For
// example ("a","b") appends ",\n  {\n    "username": "a",\n    "password": "b"\n  }".
void appendUserEntry(std::string& out, bool first, std::string_view username, std::string_view password) {
    out += first ? "\n  {" : ",\n  {";
    bool none = true;
    for (const auto& [key, value] : {std::pair{"username", username}, std::pair{"password", password}}) {
        if (value.empty()) continue;
        out += none ? "\n    " : ",\n    ";
        util::appendJsonString(out, key);
        out += ": ";
        util::appendJsonString(out, value);
        none = false;
    }
    out += none ? "}" : "\n  }";
}

std::string fileStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // Local time down to seconds, with no colons, so it is usable in a file name.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return stamp;
}

util::Result<NewFile> createNewFile(const std::string& dir, std::string_view prefix,
                                    const std::string& stamp) {
    for (int copy = 1;; ++copy) {
        const std::string suffix = copy == 1 ? "" : fmt::format("_{}", copy);
        const std::string path = util::cleanPath(fmt::format("{}/{}{}{}.txt", dir, prefix, stamp, suffix));
        // O_EXCL never reuses an existing file. On EEXIST the loop tries suffixes _2, _3 and so
        // on.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return util::osError("open", path, errno);
        // open's mode passes through the umask; fchmod sets exactly owner read and write.
        if (::fchmod(fd, 0600) != 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return util::osError("chmod", path, err);
        }
        return NewFile{fd, path};
    }
}

util::Result<std::string> tokenStoreDirectory(const TokenStore& tokens) {
    auto dir = tokens.directory();
    if (!dir.ok()) return dir.error();
    // Creates the directory if needed, so the fallback can hold the file.
    if (auto st = util::makeDirs(*dir, 0755); !st.ok()) {
        return util::errorf("failed to create config directory: {}", st.error());
    }
    return *dir;
}

PasswordFile::~PasswordFile() {
    if (fd_ >= 0) ::close(fd_);
}

util::Status PasswordFile::create() {
    const std::string stamp = fileStamp();
    char cwd[PATH_MAX];
    // A getcwd failure is handled like a failed creation and falls through to the token store
    // directory.
    auto file = ::getcwd(cwd, sizeof cwd) != nullptr
                    ? createIn(cwd, stamp)
                    : util::Result<NewFile>(util::errorf("getcwd: {}", std::strerror(errno)));
    if (!file.ok()) {
        const util::Error inWorkingDir = file.error();
        auto dir = tokenStoreDirectory(app_.tokens);
        if (dir.ok()) file = createIn(*dir, stamp);
        // When both places fail, both errors are reported.
        if (!dir.ok() || !file.ok()) {
            return util::errorf("failed to create the password file: {}; {}", inWorkingDir,
                                dir.ok() ? file.error() : dir.error());
        }
    }
    fd_ = file->fd;
    path_ = file->path;
    return {};
}

util::Result<PasswordFile::Entry> PasswordFile::add(const std::string& username,
                                                    const std::string& password) {
    const std::lock_guard lock(mutex_);
    // The file is created on the first add, under the lock.
    if (fd_ < 0) {
        if (auto st = create(); !st.ok()) return st.error();
    }
    std::string bytes;
    appendUserEntry(bytes, entries_ == 0, username, password);
    // The tail overwrites the old "\n]" at end_, so the file ends as a closed array after this
    // write.
    bytes += kTail;
    util::Status st = writeAllAt(fd_, bytes, end_, path_);
    if (st.ok()) st = sync(fd_, path_);
    if (!st.ok()) {
        // What was written of it goes: the array closes after the last entry.
        (void)closeArray();
        return util::errorf("cannot save the password of user '{}': {}", username, st.error());
    }
    // The span excludes the tail; for example 40 bytes with the 2-byte tail gives a size of 38.
    const auto size = static_cast<off_t>(bytes.size() - kTail.size());
    // Entry numbers only increase and are never reused.
    const Entry entry = nextEntry_++;
    open_.emplace(entry, Span{end_, size});
    end_ += size;
    ++entries_;
    return entry;
}

// entry must be one that add returned and that has been neither kept nor taken back, since find's
// result is used directly.
util::Status PasswordFile::takeBack(Entry entry) {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(entry);
    const Span span = found->second;
    open_.erase(found);
    return rewriteWithout(span);
}

// The entry stays in the file for good; erasing an unknown entry does nothing.
void PasswordFile::keep(Entry entry) {
    const std::lock_guard lock(mutex_);
    open_.erase(entry);
}

// Acts only when a file exists and holds no entries.
void PasswordFile::removeIfEmpty() {
    const std::lock_guard lock(mutex_);
    if (fd_ < 0 || entries_ > 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    path_.clear();
}

// A new file of every entry but span's, renamed over the old one: the file
// is whole at every moment, and the entries after span keep their bytes.
util::Status PasswordFile::rewriteWithout(Span span) {
    // The first entry has no comma before it: the next one's goes with it.
    const bool first = span.start == 1;
    // A non-first entry's span already includes its own comma. For a first entry at 1 of size 40
    // with others after it, cut is 41 and takes the next entry's comma too.
    const off_t cut = span.size + (first && span.start + span.size < end_ ? 1 : 0);
    // Hidden, and not named like a password file: one left by a run killed
    // meanwhile is not taken for the file.
    const std::size_t slash = path_.rfind('/') + 1;
    // For example dir/user_import_X.txt becomes dir/.user_import_X.txt.new; a leftover file of
    // that name makes O_EXCL fail.
    const std::string newPath = path_.substr(0, slash) + "." + path_.substr(slash) + ".new";
    const int fd = ::open(newPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return util::osError("open", newPath, errno);
    util::Status st = ::fchmod(fd, 0600) == 0 ? util::Status() : util::osError("chmod", newPath, errno);
    // Copies the bytes before span, then the bytes after span plus cut, placed at span.start, then
    // the tail.
    if (st.ok()) st = copyRange(fd_, path_, 0, span.start, fd, newPath, 0);
    if (st.ok())
        st = copyRange(fd_, path_, span.start + cut, end_ - span.start - cut, fd, newPath, span.start);
    if (st.ok()) st = writeAllAt(fd, kTail, end_ - cut, newPath);
    if (st.ok()) st = sync(fd, newPath);
    // rename replaces the file in one step, so readers see either the old file or the new one.
    if (st.ok() && ::rename(newPath.c_str(), path_.c_str()) != 0)
        st = util::osError("rename", newPath, errno);
    if (!st.ok()) {
        ::close(fd);
        ::unlink(newPath.c_str());
        return st;
    }
    ::close(fd_);
    fd_ = fd;
    end_ -= cut;
    --entries_;
    for (auto& [entry, other] : open_) {
        if (other.start < span.start) continue;
        // For example, removing {1,40} with cut 41 turns a following {41,42} into {1,41}.
        if (cut > span.size && other.start == span.start + span.size) {
            other = {span.start, other.size - 1};  // now the first entry, without its comma
        } else {
            other.start -= cut;
        }
    }
    // Syncs the directory so the rename itself survives a crash.
    return util::syncDirectoryOf(path_);
}

// Closes the array at end_ and cuts what lies beyond.
util::Status PasswordFile::closeArray() {
    if (auto st = writeAllAt(fd_, kTail, end_, path_); !st.ok()) return st;
    // Truncating drops any partial entry written past the new tail.
    if (::ftruncate(fd_, end_ + static_cast<off_t>(kTail.size())) != 0) {
        return util::osError("truncate", path_, errno);
    }
    return sync(fd_, path_);
}

}  // namespace kova
