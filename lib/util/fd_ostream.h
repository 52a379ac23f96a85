// An output stream over a file descriptor that keeps why a write failed.
// Iostreams over stdio only say that output was lost, not why, so a full
// disk or a closed descriptor would otherwise pass for success.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "util/error.h"

namespace util {

class FdOstream : public std::ostream {
public:
    // Output is held in a buffer and written when it fills, on flush, and
    // at each line end when fd is a terminal (as stdio does).
    explicit FdOstream(int fd);
    ~FdOstream() override;
    FdOstream(const FdOstream&) = delete;
    FdOstream& operator=(const FdOstream&) = delete;

    // Writes what is buffered, then gives the errno of the first write that
    // failed, 0 when none did. Output after a failure is dropped.
    int flushError();
    int fd() const { return buffer_.fd(); }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(int fd);
        int error() const { return error_; }
        int fd() const { return fd_; }

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

    private:
        int fd_;
        bool lineBuffered_;
        int error_ = 0;
        std::string pending_;
    };

    Buffer buffer_;
};

// For a stream that may or may not be an FdOstream (the process's output or
// a test's string stream): flushes out and gives the errno of its first
// failed write; EIO for another stream, or a buffer standing in for an
// FdOstream's own, that has failed; 0 when none did.
int flushError(std::ostream& out);

// The descriptor of out when it is an FdOstream; -1 for another stream.
int descriptorOf(const std::ostream& out);

// "failed to write output: <reason>", for the errno of a failed write.
Error outputError(int error);

// Ends output to a reader that has gone away as a write would have: with
// SIGPIPE, which ends the process unless it is ignored, and else with the
// EPIPE failure.
Error readerGone();

}  // namespace util
