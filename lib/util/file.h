// Whole-file operations with error texts in the usual "op path: reason"
// form (reason in lower case, as in "no such file or directory").
#pragma once

#include <sys/types.h>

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
// as it was and the temporary file is gone; errors name path.
Status replaceFile(const std::string& path, std::string_view content, mode_t mode, ModeRule rule);

// Whether replaceFile could put room bytes at path now: creates its
// temporary file, reserves the room and removes the file again. Fails with
// the error replaceFile would have given.
Status checkReplaceable(const std::string& path, size_t room);

Status removeFile(const std::string& path);

// Writes all of content to fd, again after an interruption or a short
// write; false with errno set when a write fails.
bool writeAll(int fd, std::string_view content);

// "op path: reason" for the current errno, which the error carries.
Error osError(std::string_view op, const std::string& path, int err);

}  // namespace util
