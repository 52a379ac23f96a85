#include "text/escape.h"

#include <algorithm>

#include "text/utf8.h"

namespace text {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Beyond ASCII, what is escaped in both modes: C1 controls, and the
// characters that print nothing or reorder the text around them (zero-width
// spaces, joiners and direction marks; the line and paragraph separators
// with the bidirectional embeddings and overrides; invisible operators;
// bidirectional isolates and the deprecated format characters after them;
// the byte-order mark).
constexpr Range kInvisible[] = {
    {0x0080, 0x009F}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF},
};

// An invalid byte decodes as U+FFFD, so it is never taken for a control.
bool isEscaped(char32_t rune, EscapeMode mode) {
    if (rune >= 0x80) return isEscapedBeyondAscii(rune);
    const bool control = rune < 0x20 || rune == 0x7F;
    const bool keptInBlock = rune == U'\n' || rune == U'\t';
    return control && !(mode == EscapeMode::block && keptInBlock);
}

// "\x1b" below U+0080, "\u202e" above; nothing escaped lies past U+FFFF.
void appendEscape(std::string& out, char32_t rune) {
    static constexpr char kHex[] = "0123456789abcdef";
    const bool ascii = rune < 0x80;
    out += ascii ? "\\x" : "\\u";
    for (int shift = ascii ? 4 : 12; shift >= 0; shift -= 4) out += kHex[(rune >> shift) & 0xF];
}

}  // namespace

bool isEscapedBeyondAscii(char32_t rune) {
    return std::ranges::any_of(kInvisible, [rune](Range r) { return rune >= r.first && rune <= r.last; });
}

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
