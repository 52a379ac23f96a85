/*
 * Cuts a string at one separator character in two ways: one copies out only the non-empty pieces,
 * the other keeps every piece.
 */
#include "cmdutil/split.h"

#include <algorithm>

namespace kova {

std::vector<std::string> splitFilterEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    while (!text.empty()) {
        // find gives npos when no separator is left; min turns that into the rest of text.
        const std::size_t end = std::min(text.find(separator), text.size());
        if (end > 0) pieces.emplace_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return pieces;
}

std::vector<std::string_view> splitKeepEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto end = text.find(separator);
        // The pieces are views into the caller's text and must not outlive it.
        pieces.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return pieces;
        text.remove_prefix(end + 1);
    }
}

}  // namespace kova
