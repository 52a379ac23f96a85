/*
 * Keeps a log cursor as a text file: a fixed header line, then each identity as 16 hex digits and
 * a newline. encode writes this layout, and decode accepts only this layout. loadLogCursor reads
 * up to the size of a full file, treats a missing file as no cursor and refuses anything decode
 * rejects. Saving replaces the file through util::replaceFile with mode 0600.
 */
#include "cmd/audit/shared/log_cursor.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "util/file.h"

namespace kova {
namespace {

// The first line of every cursor file, then one identity a line, each as
// 16 hexadecimal digits.
constexpr std::string_view kHeader = "kovacli audit log cursor 1\n";
constexpr size_t kIdentityDigits = 16;
// The size of a file holding kCursorEntries lines, the bound given to both readRegularFile and
// checkReplaceable.
constexpr size_t kCursorFileSize = kHeader.size() + kCursorEntries * (kIdentityDigits + 1);

std::string encode(const LogCursor& cursor) {
    std::string text(kHeader);
    // {:016x} zero-pads each identity, so every line is exactly 16 digits as decode requires: 255
    // becomes "00000000000000ff".
    for (const MessageIdentity identity : cursor) text += fmt::format("{:016x}\n", identity);
    return text;
}

// The identities of text; nothing where it is no cursor file.
std::optional<LogCursor> decode(std::string_view text) {
    // Requiring a final newline means every line, the last included, ends in one, so the loop's
    // find always finds a newline.
    if (!text.starts_with(kHeader) || !text.ends_with('\n')) return std::nullopt;
    text.remove_prefix(kHeader.size());
    LogCursor cursor;
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find('\n'));
        MessageIdentity identity = 0;
        const auto [end, err] = std::from_chars(line.data(), line.data() + line.size(), identity, 16);
        // A line is refused unless it is exactly 16 characters, all of them parsed as one hex
        // number.
        if (line.size() != kIdentityDigits || err != std::errc() || end != line.data() + line.size()) {
            return std::nullopt;
        }
        cursor.push_back(identity);
        text.remove_prefix(line.size() + 1);
    }
    // A header with no identities is refused as no cursor.
    if (cursor.empty()) return std::nullopt;
    return cursor;
}

}  // namespace

util::Result<std::optional<LogCursor>> loadLogCursor(const std::string& path) {
    auto text = util::readRegularFile(path, kCursorFileSize);
    if (!text.ok()) {
        // A missing file is no cursor, returned empty; any other read error is wrapped with its
        // reason.
        if (text.error().errnoValue() == ENOENT) return std::optional<LogCursor>();
        return util::errorf("failed to read cursor file: {}", text.error());
    }
    std::optional<LogCursor> cursor = decode(*text);
    if (!cursor) return util::errorf("failed to read cursor file: {} is not an audit log cursor file", path);
    return cursor;
}

util::Status checkLogCursorSavable(const std::string& path) {
    if (util::Status savable = util::checkReplaceable(path, kCursorFileSize); !savable.ok()) {
        return util::errorf("failed to save cursor file: {}", savable.error());
    }
    return {};
}

util::Status saveLogCursor(const std::string& path, const LogCursor& cursor) {
    if (util::Status saved = util::replaceFile(path, encode(cursor), 0600, util::ModeRule::exact);
        !saved.ok()) {
        return util::errorf("failed to save cursor file: {}", saved.error());
    }
    return {};
}

}  // namespace kova
