// ASCII-only comparisons, for keys and names that are plain ASCII by
// definition (JSON keys, protocol words), where Unicode case rules would be
// wrong as well as slow.
#pragma once

#include <string_view>

namespace text {

constexpr char toLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a and b are equal when ASCII letters are compared without case.
constexpr bool equalFoldAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace text
