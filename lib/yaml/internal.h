// The parsed document as the nodes read it; not for the library's users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "yaml/strict.h"

namespace yaml::detail {

enum class Kind : std::uint8_t { null, scalar, list, map };

// One node; a document is its nodes in the file's order, each collection
// followed by its subtree (a mapping's children alternate key and value).
struct Item {
    Kind kind;
    // Written without quotes (a scalar) or as nothing, ~ or null (a null).
    bool plain;
    Mark mark;
    // One past the last item of this one's subtree.
    std::uint32_t end;
    // A scalar's value, in Tree::text.
    std::uint32_t textStart = 0;
    std::uint32_t textSize = 0;
};

// A deque and one string for every value, not a vector of strings: a file
// of "-" lines has a node for every 2 bytes, and neither growth nor a
// string per node may multiply its size.
struct Tree {
    std::deque<Item> items;
    std::string text;

    std::string_view textOf(const Item& item) const {
        return std::string_view(text).substr(item.textStart, item.textSize);
    }
};

// The index of each child of the collection at index, in turn.
template <typename Visit>
void forEachChild(const Tree& tree, std::uint32_t index, Visit visit) {
    for (std::uint32_t child = index + 1; child < tree.items[index].end; child = tree.items[child].end) {
        visit(child);
    }
}

// Characters that YAML text may not hold as they are, or that would hide
// from a reviewer: C0 controls (tab and line feed included), DEL, what
// lib/text escapes beyond ASCII (C1 controls, invisible and bidirectional
// characters, U+2028, U+2029, the byte-order mark), U+FFFE and U+FFFF.
bool needsEscape(char32_t rune);
// rune's escape, the same in YAML's double-quoted strings as in lib/text:
// "\x1b" below U+0080, "\u202e" above.
void appendEscape(std::string& out, char32_t rune);

// Key paths: "users.alice", "users.\"a b\"", "domains[2]".
std::string keyPath(std::string_view parent, std::string_view key);
std::string itemPath(std::string_view parent, std::size_t index);

}  // namespace yaml::detail
