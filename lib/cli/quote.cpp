// Go-style quoting, so that messages read exactly like the %q of the tools
// users know, and stray control or invisible characters show up in them.
#include <fmt/format.h>

#include "cli/internal.h"
#include "text/escape.h"
#include "text/utf8.h"

namespace cli::detail {
namespace {

// Invisible or formatting characters beyond ASCII that Go escapes: those of
// the program's output escapes (C1 controls, zero-width and invisible
// format characters, direction marks, separators), the no-break space and
// the soft hyphen.
bool isPrintable(char32_t r) {
    if (r < 0x80) return r >= 0x20 && r != 0x7f;
    return r != 0xa0 && r != 0xad && !text::isEscapedBeyondAscii(r);
}

void appendRune(std::string& out, char32_t r, char quoteMark) {
    if (r == static_cast<char32_t>(quoteMark) || r == '\\') {
        out += '\\';
        out += static_cast<char>(r);
        return;
    }
    if (isPrintable(r)) {
        out += text::encodeRune(r);
        return;
    }
    switch (r) {
        case '\a':
            out += "\\a";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\v':
            out += "\\v";
            return;
        default:
            break;
    }
    if (r < 0x80) {
        out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
    } else if (r < 0x10000) {
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
    } else {
        out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
    }
}

// The first character of text, or nullopt when it is not valid UTF-8
// (then the first byte stands alone).
std::optional<text::DecodedRune> decodeUtf8(std::string_view text) {
    const text::DecodedRune rune = text::decodeRune(text);
    if (rune.rune == text::kRuneError && rune.size == 1) return std::nullopt;
    return rune;
}

}  // namespace

std::string quote(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        if (auto rune = decodeUtf8(text)) {
            appendRune(out, rune->rune, '"');
            text.remove_prefix(rune->size);
        } else {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
        }
    }
    return out + "\"";
}

std::string quoteChar(unsigned char c) {
    std::string out = "'";
    appendRune(out, c, '\'');
    return out + "'";
}

}  // namespace cli::detail
