// audit log --follow --cursor-file: the identities of the entries a follow
// printed last, kept in a file, so that a follow started again (a service
// restarted) resumes after them instead of from its start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "client/message_identity.h"
#include "util/error.h"

namespace kova {

// The identities of the latest entries printed, oldest first.
using LogCursor = std::vector<MessageIdentity>;

// How many of the latest entries printed a cursor file holds: enough that
// a follow resumed meets them above older history, however many entries
// share a time or come late around them.
inline constexpr size_t kCursorEntries = 1000;

// The cursor saved at path; nothing where no file is there. An unreadable
// file is refused with the reason ("failed to read cursor file: open
// <path>: permission denied"), and so is one that is no cursor file.
util::Result<std::optional<LogCursor>> loadLogCursor(const std::string& path);

// Whether saveLogCursor could save a cursor of kCursorEntries at path now.
util::Status checkLogCursorSavable(const std::string& path);

// Replaces the file at path with cursor, of at most kCursorEntries,
// atomically, mode 0600: a link at path is replaced, never followed.
util::Status saveLogCursor(const std::string& path, const LogCursor& cursor);

}  // namespace kova
