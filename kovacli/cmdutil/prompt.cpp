#include "cmdutil/prompt.h"

#include "text/utf8.h"

namespace kova {

util::Result<InputLine> readInputLine(std::istream& in) {
    InputLine line;
    for (;;) {
        const auto c = in.get();
        if (in.bad()) return util::Error("input/output error");
        if (!in) {
            line.ended = true;
            return line;
        }
        if (c == '\n') return line;
        if (line.text.size() == kMaxInputLine) {
            line.tooLong = true;
            return line;
        }
        line.text += static_cast<char>(c);
    }
}

util::Result<std::string> LineReader::readLine() {
    auto line = readInputLine(in_);
    if (!line.ok()) return line.error();
    if (line->tooLong) return util::errorf("line longer than {}", kMaxInputLineText);
    if (line->ended) return util::Error("EOF");
    return std::string(text::trimSpace(line->text));
}

}  // namespace kova
