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

// Creates or truncates path and writes content; a new file gets mode.
Status writeFile(const std::string& path, std::string_view content, mode_t mode);

// Replaces path atomically: the content goes to a temporary file in the same
// directory, which is renamed over path once it is complete. The file keeps
// the mode of the file it replaces; a new file gets newFileMode.
Status replaceFile(const std::string& path, std::string_view content, mode_t newFileMode);

Status removeFile(const std::string& path);

// Writes all of content to fd, again after an interruption or a short
// write; false with errno set when a write fails.
bool writeAll(int fd, std::string_view content);

// "op path: reason" for the current errno.
Error osError(std::string_view op, const std::string& path, int err);

}  // namespace util
