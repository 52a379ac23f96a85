// Answers to interactive questions, read line by line from the command's
// input. A command makes one reader and asks all its questions through it.
#pragma once

#include <istream>
#include <string>

#include "util/error.h"

namespace kova {

class LineReader {
public:
    explicit LineReader(std::istream& in) : in_(in) {}

    // The next line without its line feed and surrounding white space (inner
    // spaces stay). Input that ends before a line feed fails with "EOF", even
    // when part of a line was typed; callers wrap it ("error reading input: %v").
    util::Result<std::string> readLine();

private:
    std::istream& in_;
};

}  // namespace kova
