// Reading the parsed nodes: typed reads, mappings by key, problems.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <utility>

#include "text/escape.h"
#include "yaml/internal.h"

namespace yaml {
namespace {

using detail::Item;
using detail::Kind;

// A key that a path shows unquoted: letters, digits, '-' and '_'.
bool isWord(std::string_view key) {
    // Any other key, including an empty one or one with a dot, is quoted, so a path splits at its
    // dots unambiguously.
    return !key.empty() && std::ranges::all_of(key, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What a node is, for "expected ..., not <this>".
std::string describe(const detail::Tree& tree, const Item& item) {
    switch (item.kind) {
        case Kind::null:
            return "an empty value";
        case Kind::list:
            return "a list";
        case Kind::map:
            return "a mapping";
        case Kind::scalar:
            break;
    }
    // A plain scalar shows its text, as in expected a whole number, not "abc". A quoted one is
    // named but its text is not shown.
    return item.plain ? quoted(tree.textOf(item)) : "a quoted string";
}

}  // namespace

namespace detail {

std::string keyPath(std::string_view parent, std::string_view key) {
    // keyPath("users", "a b") gives users."a b". With an empty parent, the key starts the path.
    const std::string shown = isWord(key) ? std::string(key) : quoted(key);
    return parent.empty() ? shown : fmt::format("{}.{}", parent, shown);
}

std::string itemPath(std::string_view parent, std::size_t index) {
    return fmt::format("{}[{}]", parent, index);
}

}  // namespace detail

void Problems::add(Mark mark, std::string path, std::string message) {
    list_.push_back(Problem{mark, std::move(path), std::move(message)});
}

std::vector<std::string> Problems::lines(std::string_view fileName) const {
    std::vector<std::string> lines;
    for (const Problem& problem : list_) {
        const std::string path = problem.path.empty() ? "" : problem.path + ": ";
        // The whole line, file name and message included, goes through text::escapeControls in
        // line mode.
        lines.push_back(text::escapeControls(fmt::format("{}:{}:{}: {}{}", fileName, problem.mark.line,
                                                         problem.mark.column, path, problem.message),
                                             text::EscapeMode::line));
    }
    return lines;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return text::escapeControls(out, text::EscapeMode::line);
}

Node::Node(std::shared_ptr<const detail::Tree> tree, std::uint32_t index, std::string path)
    : tree_(std::move(tree)), index_(index), path_(std::move(path)) {}

// Every Node and MapReader holds the tree through a shared_ptr, so the items and text outlive the
// Document they came from.
const Item& Node::item() const { return tree_->items[index_]; }

void Node::refuse(Problems& problems, std::string_view expected) const {
    problems.add(mark(), path_, fmt::format("expected {}, not {}", expected, describe(*tree_, item())));
}

Mark Node::mark() const { return item().mark; }

bool Node::isNull() const { return item().kind == Kind::null; }

std::optional<std::string> Node::string(Problems& problems) const {
    if (item().kind == Kind::scalar) return std::string(tree_->textOf(item()));
    refuse(problems, "a string");
    return std::nullopt;
}

std::optional<bool> Node::boolean(Problems& problems) const {
    const Item& node = item();
    const std::string_view text = tree_->textOf(node);
    // Only the plain words pass: a quoted "true" is a string, and yes or True is refused.
    if (node.kind == Kind::scalar && node.plain && (text == "true" || text == "false")) return text == "true";
    refuse(problems, "true or false");
    return std::nullopt;
}

std::optional<int64_t> Node::integer(Problems& problems, int64_t min, int64_t max) const {
    const Item& node = item();
    const std::string_view text = tree_->textOf(node);
    std::string_view digits = text;
    // One leading minus is allowed. A plus sign, a point or an empty value fails the digit check
    // below.
    if (digits.starts_with('-')) digits.remove_prefix(1);
    if (node.kind != Kind::scalar || !node.plain || digits.empty() || !std::ranges::all_of(digits, isDigit)) {
        refuse(problems, "a whole number");
        return std::nullopt;
    }
    // "07" and "-07" are refused, while "0" and "-0" pass.
    if (digits.size() > 1 && digits.front() == '0') {
        refuse(problems, "a whole number without a leading 0");
        return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value beyond int64 (result_out_of_range) gets the same between-min-and-max message as one
    // outside min..max.
    if (error != std::errc() || value < min || value > max) {
        problems.add(mark(), path_, fmt::format("must be between {} and {}", min, max));
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<Node>> Node::items(Problems& problems) const {
    // An empty value reads as an empty list, so a key with nothing after it is not an error.
    if (item().kind == Kind::null) return std::vector<Node>();
    if (item().kind != Kind::list) {
        refuse(problems, "a list");
        return std::nullopt;
    }
    std::vector<Node> nodes;
    detail::forEachChild(*tree_, index_, [&](std::uint32_t child) {
        // nodes.size() before the push is this child's index, giving paths such as domains[0] and
        // domains[1].
        nodes.push_back(Node(tree_, child, detail::itemPath(path_, nodes.size())));
    });
    return nodes;
}

std::optional<std::vector<std::string>> Node::strings(Problems& problems) const {
    auto nodes = items(problems);
    if (!nodes) return std::nullopt;
    std::vector<std::string> strings;
    // Reading continues after a bad item so that each bad item adds its own problem. The whole
    // list then fails.
    bool all = true;
    for (const Node& node : *nodes) {
        auto text = node.string(problems);
        if (text) {
            strings.push_back(std::move(*text));
        } else {
            all = false;
        }
    }
    if (!all) return std::nullopt;
    return strings;
}

std::optional<Node::MapReader> Node::map(Problems& problems) const {
    if (item().kind == Kind::null) return MapReader(tree_, path_, {});
    if (item().kind != Kind::map) {
        refuse(problems, "a mapping");
        return std::nullopt;
    }
    std::vector<MapReader::Key> keys;
    std::unordered_map<std::string_view, std::size_t> first;
    std::optional<std::uint32_t> key;
    // Children alternate key and value. The first of each pair is held in key, and the next call
    // pairs it with its value and clears it.
    detail::forEachChild(*tree_, index_, [&](std::uint32_t child) {
        if (!key) {
            key = child;
            return;
        }
        const Item& written = tree_->items[*std::exchange(key, std::nullopt)];
        // A non-scalar key drops its value. Plain and quoted keys are both accepted.
        if (written.kind != Kind::scalar) {
            problems.add(written.mark, path_,
                         fmt::format("a key must be a string, not {}", describe(*tree_, written)));
            return;
        }
        const std::string_view text = tree_->textOf(written);
        // The views point into the tree's text, which tree_ keeps alive. try_emplace leaves the
        // first occurrence in place, so a repeat is reported with the earlier mark and skipped.
        const auto [at, fresh] = first.try_emplace(text, keys.size());
        if (!fresh) {
            const Mark earlier = keys[at->second].mark;
            problems.add(written.mark, path_,
                         fmt::format("repeated key {} (first at line {}, column {})", quoted(text),
                                     earlier.line, earlier.column));
            return;
        }
        keys.push_back(MapReader::Key{text, written.mark, child});
    });
    return MapReader(tree_, path_, std::move(keys));
}

Node::MapReader::MapReader(std::shared_ptr<const detail::Tree> tree, std::string path, std::vector<Key> keys)
    : tree_(std::move(tree)), path_(std::move(path)), keys_(std::move(keys)) {}

Node Node::MapReader::valueOf(const Key& key) const {
    return Node(tree_, key.value, detail::keyPath(path_, key.text));
}

std::optional<Node> Node::MapReader::get(std::string_view key) {
    // Each key asked for is remembered once, found or not, so finish lists the known keys in the
    // order they were first asked for.
    if (std::ranges::find(lookedUp_, key) == lookedUp_.end()) lookedUp_.emplace_back(key);
    const auto found = std::ranges::find(keys_, key, &Key::text);
    if (found == keys_.end()) return std::nullopt;
    found->known = true;
    return valueOf(*found);
}

std::vector<Node::MapReader::Entry> Node::MapReader::entries() {
    std::vector<Entry> entries;
    for (Key& key : keys_) {
        // Marking every key known means a map read as free-form keys reports no unknown keys.
        key.known = true;
        entries.push_back(Entry{std::string(key.text), key.mark, valueOf(key)});
    }
    return entries;
}

// Call this after the reads: any key not reached by get or entries before it is reported as
// unknown.
void Node::MapReader::finish(Problems& problems) {
    std::string known;
    if (!lookedUp_.empty()) known = fmt::format(" (known: {})", fmt::join(lookedUp_, ", "));
    for (const Key& key : keys_) {
        if (!key.known)
            problems.add(key.mark, path_, fmt::format("unknown key {}{}", quoted(key.text), known));
    }
}

// The root is item 0 and has an empty path, so problems found there carry no path prefix.
Node Document::root() const { return Node(tree_, 0, ""); }

}  // namespace yaml
