#include "text/escape.h"

#include "text/utf8.h"

namespace text {
namespace {

// An invalid byte decodes as U+FFFD, so it is never taken for a control.
bool isEscaped(char32_t rune, EscapeMode mode) {
    const bool control = rune < 0x20 || (rune >= 0x7F && rune <= 0x9F);
    const bool keptInBlock = rune == U'\n' || rune == U'\t';
    return control && !(mode == EscapeMode::block && keptInBlock);
}

void appendEscape(std::string& out, char32_t rune) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += rune < 0x80 ? "\\x" : "\\u00";
    out += kHex[rune >> 4];
    out += kHex[rune & 0xF];
}

}  // namespace

std::string escapeControls(std::string_view text, EscapeMode mode) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const DecodedRune decoded = decodeRune(text);
        if (isEscaped(decoded.rune, mode)) {
            appendEscape(out, decoded.rune);
        } else {
            out.append(text.substr(0, decoded.size));
        }
        text.remove_prefix(decoded.size);
    }
    return out;
}

}  // namespace text
