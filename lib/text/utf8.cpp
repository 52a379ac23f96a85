/*
 * Decodes, encodes and checks UTF-8 one code point at a time, and trims white space at both ends
 * of a string. decodeRune is the core, and the walking functions step through text with it;
 * decodeLastRune also reuses it from the end. An invalid or cut-short sequence decodes as
 * kRuneError with size 1, so a caller steps over exactly one bad byte and always makes progress.
 * Size 0 comes only from an empty string.
 */
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>

namespace text {
namespace {

constexpr uint8_t kContinuationLow = 0x80;
constexpr uint8_t kContinuationHigh = 0xBF;
constexpr std::size_t kMaxRuneBytes = 4;

// Sequence length announced by a leading byte, 0 when it cannot lead.
std::size_t sequenceLength(uint8_t lead) {
    // C0 and C1 cannot lead a sequence: they could only start overlong two-byte forms of ASCII. F5
    // and above would go past U+10FFFF.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The second byte's range excludes overlong forms, surrogates and code
// points above U+10FFFF; later bytes are plain continuation bytes.
bool secondByteFits(uint8_t lead, uint8_t second) {
    uint8_t low = kContinuationLow;
    uint8_t high = kContinuationHigh;
    // Narrows the second byte's range for four leads. E0 80-9F would be overlong, ED A0-BF would
    // encode the surrogates U+D800-U+DFFF, F0 80-8F would be overlong, and F4 90 and above would
    // pass U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    return second >= low && second <= high;
}

bool isContinuation(uint8_t b) { return b >= kContinuationLow && b <= kContinuationHigh; }

}  // namespace

DecodedRune decodeRune(std::string_view s) {
    if (s.empty()) return {kRuneError, 0};
    const auto lead = static_cast<uint8_t>(s[0]);
    const std::size_t length = sequenceLength(lead);
    if (length == 1) return {lead, 1};
    // A sequence cut short by the end of s, such as E2 82 alone, counts as one bad byte, so the
    // next call resumes at 82.
    if (length == 0 || s.size() < length) return {kRuneError, 1};
    if (!secondByteFits(lead, static_cast<uint8_t>(s[1]))) return {kRuneError, 1};
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(static_cast<uint8_t>(s[i]))) return {kRuneError, 1};
    }
    static constexpr uint8_t kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    // Worked example for E2 82 AC: 0xE2 & 0x0F = 2, then (2 << 6) | 0x02 = 0x82, then (0x82 << 6)
    // | 0x2C = 0x20AC.
    char32_t rune = lead & kLeadMask[length];
    for (std::size_t i = 1; i < length; ++i) {
        rune = (rune << 6) | (static_cast<uint8_t>(s[i]) & 0x3F);
    }
    return {rune, length};
}

DecodedRune decodeLastRune(std::string_view s) {
    if (s.empty()) return {kRuneError, 0};
    // Walk back over continuation bytes to the nearest possible start.
    const std::size_t limit = s.size() > kMaxRuneBytes ? s.size() - kMaxRuneBytes : 0;
    std::size_t start = s.size() - 1;
    while (start > limit && isContinuation(static_cast<uint8_t>(s[start]))) --start;
    const DecodedRune last = decodeRune(s.substr(start));
    // The rune found must end exactly at the end of s. For C3 A9 A9 it ends one byte short, so
    // only the last byte is reported as bad.
    if (start + last.size != s.size()) return {kRuneError, 1};
    return last;
}

std::string encodeRune(char32_t r) {
    // Surrogates and values past U+10FFFF are encoded as kRuneError instead. Otherwise the result
    // follows the usual layout, e.g. 0x20AC gives E2 82 AC.
    if ((r >= 0xD800 && r <= 0xDFFF) || r > 0x10FFFF) r = kRuneError;
    std::string out;
    if (r < 0x80) {
        out += static_cast<char>(r);
    } else if (r < 0x800) {
        out += static_cast<char>(0xC0 | (r >> 6));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
        out += static_cast<char>(0xE0 | (r >> 12));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (r >> 18));
        out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    }
    return out;
}

bool isValidUtf8(std::string_view s) {
    while (!s.empty()) {
        const DecodedRune rune = decodeRune(s);
        // A kRuneError that is validly encoded in the text decodes with its full length, so only
        // size 1 marks an invalid byte.
        if (rune.rune == kRuneError && rune.size == 1) return false;
        s.remove_prefix(rune.size);
    }
    return true;
}

std::size_t runeCount(std::string_view s) {
    std::size_t count = 0;
    while (!s.empty()) {
        // Each invalid byte counts as one rune.
        s.remove_prefix(decodeRune(s).size);
        ++count;
    }
    return count;
}

bool isSpace(char32_t r) {
    switch (r) {
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U' ':
        case U'\u0085':
        case U'\u00A0':
        case U'\u1680':
        case U'\u2028':
        case U'\u2029':
        case U'\u202F':
        case U'\u205F':
        case U'\u3000':
            return true;
        default:
            return r >= U'\u2000' && r <= U'\u200A';
    }
}

std::string_view trimSpace(std::string_view s) {
    while (!s.empty()) {
        const DecodedRune first = decodeRune(s);
        // An invalid byte decodes as kRuneError, which isSpace does not match, so trimming stops
        // at it from either end.
        if (!isSpace(first.rune)) break;
        s.remove_prefix(first.size);
    }
    while (!s.empty()) {
        const DecodedRune last = decodeLastRune(s);
        if (!isSpace(last.rune)) break;
        s.remove_suffix(last.size);
    }
    return s;
}

}  // namespace text
