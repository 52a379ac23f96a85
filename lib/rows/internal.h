// Pieces shared by the three readers; not for the library's users.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rows/reader.h"

namespace rows::detail {

// What ByteInput::get() and peek() give at the end of the input.
inline constexpr int kEnd = -1;

// The input's bytes through a buffer, with the number of the line being
// read. The end of the input and a read error look alike to get(); status()
// tells them apart. After a failed read nothing more is read.
class ByteInput {
public:
    explicit ByteInput(ReadFn read);

    // The next byte as 0-255, or kEnd.
    int get() {
        if (pos_ == end_ && !fill(1)) return kEnd;
        const auto byte = static_cast<unsigned char>(buffer_[pos_++]);
        if (byte == '\n') ++line_;
        return byte;
    }
    int peek() {
        if (pos_ == end_ && !fill(1)) return kEnd;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    // The 1-based line of the next byte.
    std::size_t line() const { return line_; }
    const util::Status& status() const { return status_; }

    // Passes over a UTF-8 byte-order mark at the start of the input.
    void skipByteOrderMark();

private:
    // Buffers at least want bytes unless the input ends first.
    bool fill(std::size_t want);

    ReadFn read_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::size_t line_ = 1;
    bool ended_ = false;
    util::Status status_;
};

// One line of a line-based format.
struct Line {
    std::size_t number;
    // Without its line end (LF or CRLF); when too long only its first
    // kMaxRowBytes bytes, the rest having been skipped.
    std::string text;
    bool tooLong;
};

// The next line, nullopt at the end of the input or on a read error.
std::optional<Line> readLine(ByteInput& in);

// What next() gives once no row is left: the end, or the read error.
util::Result<std::optional<Row>> endOfRows(const ByteInput& in);

// A failed row, as next() gives it.
std::optional<Row> failedRow(std::size_t line, std::string error);

// The reasons shared by the formats.
std::string tooLongReason(std::string_view what);  // "line longer than 64 KiB"
inline constexpr const char* kNotUtf8 = "not valid UTF-8";

// name in double quotes with its control characters escaped, for a reason.
std::string quotedName(std::string_view name);

}  // namespace rows::detail
