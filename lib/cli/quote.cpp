// Go-style quoting, so that messages read exactly like the %q of the tools
// users know, and stray control or invisible characters show up in them.
#include <fmt/format.h>

#include "cli/internal.h"

namespace cli::detail {
namespace {

// Invisible or formatting characters beyond ASCII that Go escapes: C1
// controls, no-break and zero-width spaces, direction marks, separators.
bool isPrintable(char32_t r) {
    if (r < 0x80) return r >= 0x20 && r != 0x7f;
    if (r <= 0xa0 || r == 0xad) return false;
    if ((r >= 0x200b && r <= 0x200f) || (r >= 0x2028 && r <= 0x202e) ||
        (r >= 0x2060 && r <= 0x2064) || r == 0xfeff) {
        return false;
    }
    return true;
}

void appendRaw(std::string& out, char32_t r) {
    if (r < 0x80) {
        out += static_cast<char>(r);
    } else if (r < 0x800) {
        out += static_cast<char>(0xc0 | (r >> 6));
        out += static_cast<char>(0x80 | (r & 0x3f));
    } else if (r < 0x10000) {
        out += static_cast<char>(0xe0 | (r >> 12));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (r & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (r >> 18));
        out += static_cast<char>(0x80 | ((r >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (r & 0x3f));
    }
}

void appendRune(std::string& out, char32_t r, char quoteMark) {
    if (r == static_cast<char32_t>(quoteMark) || r == '\\') {
        out += '\\';
        out += static_cast<char>(r);
        return;
    }
    if (isPrintable(r)) {
        appendRaw(out, r);
        return;
    }
    switch (r) {
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\v': out += "\\v"; return;
        default: break;
    }
    if (r < 0x80) {
        out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
    } else if (r < 0x10000) {
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
    } else {
        out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
    }
}

// Decodes one UTF-8 sequence at the start of text; nullopt when it is not
// valid UTF-8 (then the first byte stands alone).
std::optional<std::pair<char32_t, size_t>> decodeUtf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length;
    char32_t r;
    char32_t minimum;
    if (lead < 0x80) return std::pair{char32_t{lead}, size_t{1}};
    if ((lead & 0xe0) == 0xc0) {
        length = 2, r = lead & 0x1f, minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, r = lead & 0x0f, minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, r = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xc0) != 0x80) return std::nullopt;
        r = (r << 6) | (next & 0x3f);
    }
    if (r < minimum || r > 0x10ffff || (r >= 0xd800 && r <= 0xdfff)) return std::nullopt;
    return std::pair{r, length};
}

}  // namespace

std::string quote(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        if (auto rune = decodeUtf8(text)) {
            appendRune(out, rune->first, '"');
            text.remove_prefix(rune->second);
        } else {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
        }
    }
    return out + "\"";
}

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const auto rune = decodeUtf8(text);
        if (!rune) return false;
        text.remove_prefix(rune->second);
    }
    return true;
}

std::string quoteChar(unsigned char c) {
    std::string out = "'";
    appendRune(out, c, '\'');
    return out + "'";
}

}  // namespace cli::detail
