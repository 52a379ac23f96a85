// The input side shared by the readers: sources, the byte buffer, lines.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <utility>

#include "rows/internal.h"
#include "text/escape.h"
#include "util/file.h"

namespace rows {
namespace {

// Each read asks for whatever room is left in this buffer.
constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// A read interrupted by a signal is retried. A return of 0 means end of input, and any other
// failure carries errno and the source's name.
ReadFn readFd(int fd, std::string name) {
    return [fd, name = std::move(name)](char* buffer, std::size_t size) -> util::Result<std::size_t> {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return util::osError("read", name, errno);
        }
    };
}

// A short read at the end of the stream sets eof and fail but not bad, so gcount still reports the
// bytes read; a count of 0 then ends the input.
ReadFn readStream(std::istream& in, std::string name) {
    return [&in, name = std::move(name)](char* buffer, std::size_t size) -> util::Result<std::size_t> {
        in.read(buffer, static_cast<std::streamsize>(size));
        if (in.bad()) return util::errorf("read {}: input error", name);
        return static_cast<std::size_t>(in.gcount());
    };
}

const std::string* Row::find(std::string_view column) const {
    const auto field = std::ranges::find(fields, column, &Field::name);
    return field == fields.end() ? nullptr : &field->value;
}

namespace detail {

ByteInput::ByteInput(ReadFn read) : read_(std::move(read)), buffer_(kBufferBytes) {}

// Moves the unread bytes [pos_, end_) to the front, then reads until want bytes are buffered or
// the input ends. A read error is kept in status_ and ends the input just as end of file does. The
// result says whether want bytes are available.
bool ByteInput::fill(std::size_t want) {
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
    end_ -= pos_;
    pos_ = 0;
    while (end_ < want && !ended_) {
        auto got = read_(buffer_.data() + end_, buffer_.size() - end_);
        if (!got.ok()) status_ = got.error();
        if (!got.ok() || *got == 0) {
            ended_ = true;
        } else {
            end_ += *got;
        }
    }
    return end_ >= want;
}

void ByteInput::skipByteOrderMark() {
    // Asking for three bytes catches a mark split across reads; shorter input simply fails the
    // comparison.
    fill(kByteOrderMark.size());
    if (std::string_view(buffer_.data(), end_).starts_with(kByteOrderMark)) pos_ += kByteOrderMark.size();
}

std::optional<Line> readLine(ByteInput& in) {
    Line line{in.line(), {}, false};
    int byte = in.get();
    // nullopt comes only when nothing is left; an empty line gives empty text.
    if (byte == kEnd) return std::nullopt;
    // One byte beyond the limit is kept, for a CR that turns out to end it.
    for (; byte != kEnd && byte != '\n'; byte = in.get()) {
        // With limit L, a line of L bytes followed by CR keeps L + 1 bytes. The CR is then
        // dropped, so the line fits exactly and is not marked too long.
        if (line.text.size() <= kMaxRowBytes) {
            line.text += static_cast<char>(byte);
        } else {
            line.tooLong = true;
        }
    }
    // A read error gives nullopt, as the end does, and callers tell the two apart by status.
    if (!in.status().ok()) return std::nullopt;
    if (line.text.ends_with('\r')) line.text.pop_back();
    // L + 1 bytes with no CR are cut back to L and flagged as too long.
    if (line.text.size() > kMaxRowBytes) {
        line.text.resize(kMaxRowBytes);
        line.tooLong = true;
    }
    return line;
}

util::Result<std::optional<Row>> endOfRows(const ByteInput& in) {
    if (!in.status().ok()) return in.status().error();
    return std::optional<Row>();
}

std::optional<Row> failedRow(std::size_t line, std::string error) { return Row{line, {}, std::move(error)}; }

std::string tooLongReason(std::string_view what) {
    return fmt::format("{} longer than {} KiB", what, kMaxRowBytes / 1024);
}

std::string quotedName(std::string_view name) {
    return fmt::format("\"{}\"", text::escapeControls(name, text::EscapeMode::line));
}

}  // namespace detail
}  // namespace rows
