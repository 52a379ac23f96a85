// How many terminal columns text takes, so that columns of mixed scripts
// line up: East Asian Wide and Fullwidth characters (Han, Hangul, kana,
// fullwidth forms, most emoji) take two, combining marks and zero-width
// characters none, everything else one.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// Columns one character takes: 0, 1 or 2.
int runeWidth(char32_t r);

// Columns text takes; each invalid byte counts one, like U+FFFD.
std::size_t displayWidth(std::string_view s);

}  // namespace text
