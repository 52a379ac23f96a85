/*
 * Gathers stream output in a string and hands it to writeAll when 8192 bytes are pending, at a
 * newline when the descriptor is a terminal, or on sync. The errno of the first failed write stays
 * in error_; from then on sync discards pending output and xsputn accepts nothing, so flushError
 * reports the earliest cause.
 */
#include "util/fd_ostream.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "util/file.h"

namespace util {
namespace {

constexpr std::size_t kBufferSize = 8192;

}  // namespace

FdOstream::Buffer::Buffer(int fd) : fd_(fd), lineBuffered_(::isatty(fd) == 1) {}

FdOstream::Buffer::int_type FdOstream::Buffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        // An eof argument only asks for a flush; success must return a value other than eof, which
        // would mean failure.
        return sync() == 0 ? traits_type::not_eof(ch) : traits_type::eof();
    }
    const char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
}

std::streamsize FdOstream::Buffer::xsputn(const char* text, std::streamsize count) {
    if (error_ != 0) return 0;
    const std::string_view added(text, static_cast<std::size_t>(count));
    pending_.append(added);
    const bool lineEnded = lineBuffered_ && added.find('\n') != std::string_view::npos;
    // Returning 0 makes the ostream set badbit.
    if ((pending_.size() >= kBufferSize || lineEnded) && sync() != 0) return 0;
    return count;
}

int FdOstream::Buffer::sync() {
    if (error_ == 0 && !writeAll(fd_, pending_)) error_ = errno;
    // Cleared even after a failure, so the dropped output never piles up.
    pending_.clear();
    return error_ == 0 ? 0 : -1;
}

FdOstream::FdOstream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

// A failure found here stays unreported.
FdOstream::~FdOstream() { buffer_.pubsync(); }

int FdOstream::flushError() {
    buffer_.pubsync();
    return buffer_.error();
}

int flushError(std::ostream& out) {
    if (auto* fdOut = dynamic_cast<FdOstream*>(&out)) {
        // A buffer put in place of the stream's own (a filter) fails the
        // stream without an errno.
        if (const int error = fdOut->flushError(); error != 0) return error;
        return out.good() ? 0 : EIO;
    }
    return out.flush() ? 0 : EIO;
}

int descriptorOf(const std::ostream& out) {
    const auto* fdOut = dynamic_cast<const FdOstream*>(&out);
    return fdOut ? fdOut->fd() : -1;
}

Error outputError(int error) { return errorf("failed to write output: {}", std::strerror(error)); }

Error readerGone() {
    ::raise(SIGPIPE);
    return outputError(EPIPE);
}

}  // namespace util
