// Comma lists in flag values, and lists printed the way operators read them.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace kova {

// The pieces of text between separators, in order. Empty pieces are dropped
// (runs of separators count as one, edges add nothing); nothing is trimmed.
std::vector<std::string> splitFilterEmpty(std::string_view text, char separator);

// Every piece between separators, empty ones included: "" is one empty
// piece, "a,,b," four. For checks that must see "12,,34" and "12," as
// faulty where the request drops the empty pieces.
std::vector<std::string_view> splitKeepEmpty(std::string_view text, char separator);

// Items in square brackets separated by single spaces: "[a b]", "[]" when
// empty. Takes any range of strings (vectors, repeated protobuf fields).
template <typename Strings>
std::string formatList(const Strings& items) {
    return fmt::format("[{}]", fmt::join(items, " "));
}

}  // namespace kova
