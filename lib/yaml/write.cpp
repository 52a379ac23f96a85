// Writing: scalars that read back as written, block-style documents.
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "text/ascii.h"
#include "text/escape.h"
#include "text/utf8.h"
#include "yaml/internal.h"

namespace yaml {
namespace {

// YAML refuses an implicit key longer than 1024 characters (yaml-cpp counts
// bytes): a longer one is written in the explicit form, "? key" and ": value".
constexpr std::size_t kMaxImplicitKeyBytes = 1024;

// What cannot start a plain scalar: YAML's indicators, and '.' and '+',
// which start numbers (.5, .inf, +1), and a space.
constexpr std::string_view kLeadingQuoted = "-?:,[]{}#&*!|>'\"%@` .+";
// Words that some YAML 1.1 or 1.2 reader takes for a boolean, a null, a
// merge key or a value key, in any case.
constexpr std::string_view kWords[] = {"y",  "n",   "yes",  "no", "true", "false",
                                       "on", "off", "null", "~",  "<<",   "="};
// A digit followed by these alone may be a number or a time in some form
// (0x1F, 0o17, 0b101, 1_000, 1e3, 1.5, 12:30:00, 2026-01-02 10:00:00Z).
constexpr std::string_view kNumberCharacters = "0123456789abcdefABCDEFxXoO_.:+-tTzZ ";

bool readsAsWritten(std::string_view text) {
    if (text.empty() || kLeadingQuoted.find(text.front()) != std::string_view::npos) return false;
    if (text.back() == ' ' || text.back() == ':') return false;
    if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
    if (std::ranges::any_of(kWords,
                            [text](std::string_view word) { return text::equalFoldAscii(text, word); })) {
        return false;
    }
    if (text.front() >= '0' && text.front() <= '9' &&
        text.find_first_not_of(kNumberCharacters) == std::string_view::npos) {
        return false;
    }
    for (std::string_view rest = text; !rest.empty();) {
        const text::DecodedRune decoded = text::decodeRune(rest);
        if (detail::needsEscape(decoded.rune)) return false;
        rest.remove_prefix(decoded.size);
    }
    return true;
}

enum class Context { doubleQuoted, comment };

// text with what needs it escaped: in a double-quoted string also '"' and
// '\\', with \n and \t for the common controls; in a comment also the bytes
// that are not UTF-8 (never in a string, which scalar() refuses then).
void appendEscaped(std::string& out, std::string_view text, Context context) {
    const bool quoted = context == Context::doubleQuoted;
    for (; !text.empty();) {
        const text::DecodedRune decoded = text::decodeRune(text);
        const char32_t rune = decoded.rune;
        if (rune == text::kRuneError && decoded.size == 1) {
            fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(text.front()));
        } else if (quoted && (rune == U'"' || rune == U'\\')) {
            out += '\\';
            out += static_cast<char>(rune);
        } else if (quoted && rune == U'\n') {
            out += "\\n";
        } else if (quoted && rune == U'\t') {
            out += "\\t";
        } else if (detail::needsEscape(rune)) {
            detail::appendEscape(out, rune);
        } else {
            out.append(text.substr(0, decoded.size));
        }
        text.remove_prefix(decoded.size);
    }
}

}  // namespace

namespace detail {

bool needsEscape(char32_t rune) {
    return rune < 0x20 || rune == 0x7F || text::isEscapedBeyondAscii(rune) || rune == 0xFFFE ||
           rune == 0xFFFF;
}

void appendEscape(std::string& out, char32_t rune) {
    if (rune < 0x80) {
        fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<uint32_t>(rune));
    } else {
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<uint32_t>(rune));
    }
}

}  // namespace detail

std::optional<std::string> scalar(std::string_view text) {
    if (!text::isValidUtf8(text)) return std::nullopt;
    if (readsAsWritten(text)) return std::string(text);
    std::string out = "\"";
    appendEscaped(out, text, Context::doubleQuoted);
    out += '"';
    return out;
}

void Writer::beginMap(std::string_view key) {
    startEntry();
    writeKey(key);
    open_.push_back(Open{pathOf(key)});
}

void Writer::end() {
    if (open_.back().empty) out_ += " {}\n";
    open_.pop_back();
}

void Writer::field(std::string_view key, std::string_view value) {
    writeField(key, scalarAt(value, pathOf(key)));
}

void Writer::field(std::string_view key, bool value) { writeField(key, value ? "true" : "false"); }

void Writer::list(std::string_view key, const std::vector<std::string>& items) {
    startEntry();
    writeKey(key);
    if (items.empty()) {
        out_ += " []\n";
        return;
    }
    out_ += '\n';
    const std::string path = pathOf(key);
    for (std::size_t i = 0; i < items.size(); ++i) {
        out_.append(2 * open_.size() + 2, ' ');
        out_ += "- ";
        out_ += scalarAt(items[i], detail::itemPath(path, i));
        out_ += '\n';
    }
}

void Writer::comment(std::string_view text) {
    startEntry();
    out_ += '#';
    if (!text.empty()) {
        out_ += ' ';
        appendEscaped(out_, text, Context::comment);
    }
    out_ += '\n';
}

util::Result<std::string> Writer::text() const {
    if (error_) return *error_;
    return out_;
}

void Writer::startEntry() {
    if (!open_.empty() && open_.back().empty) {
        out_ += '\n';
        open_.back().empty = false;
    }
    out_.append(2 * open_.size(), ' ');
}

void Writer::writeKey(std::string_view key) {
    const std::string written = scalarAt(key, pathOf(key));
    if (written.size() <= kMaxImplicitKeyBytes) {
        out_ += written;
    } else {
        out_ += "? ";
        out_ += written;
        out_ += '\n';
        out_.append(2 * open_.size(), ' ');
    }
    out_ += ':';
}

void Writer::writeField(std::string_view key, std::string_view written) {
    startEntry();
    writeKey(key);
    out_ += ' ';
    out_ += written;
    out_ += '\n';
}

std::string Writer::scalarAt(std::string_view text, std::string_view path) {
    auto written = scalar(text);
    if (written) return std::move(*written);
    if (!error_) error_ = util::errorf("{}: not valid UTF-8", path);
    return "\"\"";
}

std::string Writer::pathOf(std::string_view key) const {
    return detail::keyPath(open_.empty() ? "" : open_.back().path, key);
}

}  // namespace yaml
