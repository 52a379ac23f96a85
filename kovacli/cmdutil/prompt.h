// Answers to interactive questions, read line by line from the command's
// input. A command makes one reader and asks all its questions through it.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

#include "util/error.h"

namespace kova {

// The longest line read from the command's input, answers and secrets alike:
// far beyond any of them, so input without line feeds cannot fill the memory.
inline constexpr std::size_t kMaxInputLine = 64 * 1024;
inline constexpr std::string_view kMaxInputLineText = "64 KiB";

// One line of input as read, without its line feed.
struct InputLine {
    std::string text;
    bool ended = false;    // the input ended before a line feed
    bool tooLong = false;  // more than kMaxInputLine bytes; the rest is left unread
};

// The next line of in; fails only when in cannot be read ("input/output error").
util::Result<InputLine> readInputLine(std::istream& in);

class LineReader {
public:
    explicit LineReader(std::istream& in) : in_(in) {}

    // The next line without its line feed and surrounding white space (inner
    // spaces stay). Input that ends before a line feed fails with "EOF", even
    // when part of a line was typed, and a line longer than kMaxInputLine
    // with "line longer than 64 KiB"; callers wrap it ("error reading input: %v").
    util::Result<std::string> readLine();

private:
    std::istream& in_;
};

}  // namespace kova
