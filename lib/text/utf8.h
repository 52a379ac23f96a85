// UTF-8 helpers with Go's rules for malformed text: a byte that does not
// start a valid, shortest-form sequence decodes as U+FFFD and counts as one
// character, so every byte string has a well-defined length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

inline constexpr char32_t kRuneError = U'\uFFFD';

struct DecodedRune {
    char32_t rune;
    std::size_t size;  // bytes consumed; 0 only for empty input
};

// The first character of s; {kRuneError, 1} for an invalid byte.
DecodedRune decodeRune(std::string_view s);
// The last character of s; {kRuneError, 1} for an invalid final byte.
DecodedRune decodeLastRune(std::string_view s);

// The UTF-8 bytes of r; U+FFFD's for a surrogate or a value past U+10FFFF.
std::string encodeRune(char32_t r);

// True when s is well-formed UTF-8: shortest forms, no surrogates, nothing
// past U+10FFFF.
bool isValidUtf8(std::string_view s);

// Number of characters (code points) in s; each invalid byte counts one.
std::size_t runeCount(std::string_view s);

// Unicode White_Space, as Go's unicode.IsSpace.
bool isSpace(char32_t r);
// s without leading and trailing white space; inner spaces stay.
std::string_view trimSpace(std::string_view s);

}  // namespace text
