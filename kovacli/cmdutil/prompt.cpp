#include "cmdutil/prompt.h"

#include "text/utf8.h"

namespace kova {

util::Result<std::string> LineReader::readLine() {
    std::string line;
    std::getline(in_, line);
    if (in_.bad()) return util::Error("input/output error");
    // eof is set exactly when the input ended before a line feed.
    if (in_.fail() || in_.eof()) return util::Error("EOF");
    return std::string(text::trimSpace(line));
}

}  // namespace kova
