// Whole-file operations with error texts in the usual "op path: reason"
// form (reason in lower case, as in "no such file or directory").
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace util {

// Removes duplicate and trailing separators and "." elements, resolves "..".
std::string cleanPath(std::string_view path);

// Creates dir and its missing parents with mode (reduced by the umask).
Status makeDirs(const std::string& dir, mode_t mode);

Result<std::string> readFile(const std::string& path);

// Reads a regular file of at most maxSize bytes, following links. Whatever
// else is at path (a FIFO, a device) is refused as "read <path>: not a regular
// file" without blocking or reading it; a longer file is refused as
// "read <path>: larger than 1 MiB" (maxSize in words) without reading it whole.
Result<std::string> readRegularFile(const std::string& path, size_t maxSize);

// Creates or truncates path and writes content; a new file gets mode.
Status writeFile(const std::string& path, std::string_view content, mode_t mode);

// A file descriptor, closed when its owner goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release();

private:
    int fd_;
};

// The descriptor an absolute, clean path names: /dev/stdin, /dev/stdout,
// /dev/stderr (0, 1, 2), /dev/fd/N and /proc/self/fd/N. Nothing for any
// other path.
std::optional<int> namedDescriptor(std::string_view path);

// What an output file path is written to, without replacing what the
// system keeps there. A path naming a descriptor (namedDescriptor) gives a
// copy of that descriptor, written at its offset as a shell's "> /dev/stderr"
// is: "open <path>: bad file descriptor" where it is not open, "open <path>:
// not open for writing" where it is read-only. The character device or FIFO
// at path (/dev/null, a terminal, a named pipe) is opened for writing in
// place: nothing is created, truncated or replaced, and what is opened is
// the node that was looked at, never one a link leads to. A FIFO waits for
// its reader, as a shell's "> fifo" does.
// The Fd is not open where path holds nothing, a regular file, a directory
// or a link to any of these, outside /dev: that is replaceFile's to write or
// refuse. Anything else is refused: "open <path>: not a regular file,
// character device or FIFO" (a socket, a block device), "open <path>: a link
// to a device, FIFO or socket", "open <path>: nothing in /dev is created or
// replaced", and for a path ending in "/" that names no directory, "open
// <path>: not a directory".
Result<Fd> openInPlace(const std::string& path);

// Writes all of content to fd and closes it; errors name path.
Status writeAndClose(Fd fd, const std::string& path, std::string_view content);

// How replaceFile sets the mode of the file it puts in place.
enum class ModeRule {
    exact,  // always mode, whatever the file it replaces
    // a regular file at path that this process's user owns keeps its
    // permissions, less write for group and others (0755 at most); anything
    // else gives mode reduced by the umask
    keepExisting,
};

// Replaces path atomically: the content goes to a new temporary file in the
// same directory, which is synced and renamed over path once it is
// complete. A link at path is replaced, never followed. On failure path is
// as it was and the temporary file is gone; errors name path. A stop signal
// meanwhile (SIGINT, SIGQUIT, SIGTERM, SIGHUP) that would end the process
// removes the temporary file first: path stays as it was (or is already
// replaced) and the process ends as the signal ends it.
Status replaceFile(const std::string& path, std::string_view content, mode_t mode, ModeRule rule);

// Whether replaceFile could put room bytes at path now: creates its
// temporary file, reserves the room and removes the file again (a stop
// signal too). Fails with the error replaceFile would have given.
Status checkReplaceable(const std::string& path, size_t room);

// Syncs the directory that holds path, so that a file renamed into it (as
// replaceFile does) is still there after a crash.
Status syncDirectoryOf(const std::string& path);

Status removeFile(const std::string& path);

// Writes all of content to fd, again after an interruption or a short
// write; false with errno set when a write fails.
bool writeAll(int fd, std::string_view content);

// "op path: reason" for the current errno, which the error carries.
Error osError(std::string_view op, const std::string& path, int err);

}  // namespace util
