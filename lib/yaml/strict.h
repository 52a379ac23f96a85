// YAML for files that people write by hand and review in git, read
// strictly and written carefully, over yaml-cpp.
//
// Reading refuses whatever would make what a reviewer sees differ from what
// is read: repeated and unknown keys, values of the wrong type, YAML 1.1's
// other spellings of booleans (yes, on, y, True, ...), integers that are not
// plain decimal, anchors, aliases, merge keys and tags, and more than one
// document. Every problem carries its line, column and key path, and reading
// goes on after it, so that one run reports them all:
//
//   yaml::Problems problems;
//   if (auto document = yaml::parse(text, problems)) {
//       if (auto top = document->root().map(problems)) {
//           if (auto limit = top->get("device-limit")) limit->integer(problems, 1, 99);
//           top->finish(problems);
//       }
//   }
//   for (const std::string& line : problems.lines("setup.yaml")) err << line << '\n';
//
// Writing quotes every value that some YAML 1.1 or 1.2 reader could take for
// anything but the same string, so that this reader, PyYAML and the others
// all read back what was written.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.h"

namespace yaml {

// The most bytes a file may have: some 60,000 users' worth.
inline constexpr std::size_t kMaxFileBytes = 8 * 1024 * 1024;
// The deepest nesting of lists and mappings.
inline constexpr int kMaxDepth = 64;
// The longest stretch of a file (comment and blank lines aside) that may go
// without a node read: one value, or one flow collection ([...] or {...}),
// which yaml-cpp holds token by token until it ends.
inline constexpr std::size_t kMaxSpanBytes = 256 * 1024;

struct Mark {
    int line = 0;    // 1-based
    int column = 0;  // 1-based, in characters

    bool operator==(const Mark&) const = default;
};

// One refusal. The path is the key path in the document, e.g.
// "users.alice.device-limit" or "networks.lab.domains[2]" (items count from
// 0; a key that is not a plain word is quoted, "users.\"a b\""); empty for
// the document itself and for what is not YAML at all.
struct Problem {
    Mark mark;
    std::string path;
    std::string message;

    bool operator==(const Problem&) const = default;
};

// The problems found while reading, in the order they were found.
class Problems {
public:
    // Text from the file in path and message must already be escaped, as
    // quoted() does.
    void add(Mark mark, std::string path, std::string message);
    bool empty() const { return list_.empty(); }
    const std::vector<Problem>& list() const { return list_; }
    // Each problem as one line, "<fileName>:<line>:<column>: <path>: <message>"
    // ("<path>: " left out when empty), its control characters escaped.
    std::vector<std::string> lines(std::string_view fileName) const;

private:
    std::vector<Problem> list_;
};

// Text from a file in double quotes for a message, as JSON writes a string
// ("a\"b"), with the control characters escaped by lib/text's rule.
std::string quoted(std::string_view text);

namespace detail {
struct Item;
struct Tree;
}  // namespace detail

// A node of a parsed document, with its place in the file and its key path.
// A typed read that finds something else reports it into problems (at this
// node, "expected a whole number, not \"1e3\"") and gives nullopt, and
// reading goes on.
class Node {
public:
    Mark mark() const;
    const std::string& path() const { return path_; }
    // Written as nothing, ~, null, Null or NULL, unquoted.
    bool isNull() const;

    // A scalar as written, quoted or not ("null" in quotes is the string
    // null). Nothing, a list or a mapping is refused.
    std::optional<std::string> string(Problems& problems) const;
    // Only true and false, unquoted; yes, no, on, off, y, n, True, FALSE,
    // "true" and the like are refused rather than guessed at.
    std::optional<bool> boolean(Problems& problems) const;
    // An unquoted decimal integer within [min, max], an optional minus sign
    // and digits, without a leading 0 (YAML 1.1 reads 0755 as octal): 0x1f,
    // 0o17, 1_000, 1e3, 1.0 and "3" are refused.
    std::optional<int64_t> integer(Problems& problems, int64_t min, int64_t max) const;
    // A list's items, whose paths are "<path>[<index>]"; nothing is an empty
    // list, a scalar or a mapping is refused.
    std::optional<std::vector<Node>> items(Problems& problems) const;
    // A list of strings: items(), then string() on each; nullopt when any
    // item is refused (each one reported).
    std::optional<std::vector<std::string>> strings(Problems& problems) const;

    class MapReader;
    // A mapping, to read by key; nothing is an empty mapping, a scalar or a
    // list is refused. Keys must be scalars (a list, a mapping or nothing as
    // a key is refused), and a key given again is refused where it repeats,
    // "repeated key \"alice\" (first at line 3, column 3)": the first one
    // counts.
    std::optional<MapReader> map(Problems& problems) const;

private:
    friend class Document;
    Node(std::shared_ptr<const detail::Tree> tree, std::uint32_t index, std::string path);
    const detail::Item& item() const;
    // Reports "expected <what>, not <what this node is>".
    void refuse(Problems& problems, std::string_view expected) const;

    std::shared_ptr<const detail::Tree> tree_;
    std::uint32_t index_;
    std::string path_;
};

// A mapping's fields, read by key. Each key looked up is known; finish()
// refuses every other key of the mapping: "unknown key \"pasword\" (known:
// username, password-hint)". Call it once every field was read.
class Node::MapReader {
public:
    // The value of key, nullopt when the mapping has no such key. Its path is
    // "<path>.<key>".
    std::optional<Node> get(std::string_view key);

    // Every entry in the file's order, for a mapping keyed by names (users by
    // username): each key counts as known.
    struct Entry {
        std::string key;
        Mark keyMark;
        Node value;
    };
    std::vector<Entry> entries();

    void finish(Problems& problems);

private:
    friend class Node;
    struct Key {
        std::string_view text;  // in the document, which tree_ keeps
        Mark mark;
        std::uint32_t value;
        bool known = false;
    };
    MapReader(std::shared_ptr<const detail::Tree> tree, std::string path, std::vector<Key> keys);
    Node valueOf(const Key& key) const;

    std::shared_ptr<const detail::Tree> tree_;
    std::string path_;
    std::vector<Key> keys_;
    std::vector<std::string> lookedUp_;
};

// A parsed document; its root is a null node when the file holds none.
class Document {
public:
    Node root() const;

private:
    friend std::optional<Document> parse(std::string_view text, Problems& problems);
    explicit Document(std::shared_ptr<const detail::Tree> tree) : tree_(std::move(tree)) {}

    std::shared_ptr<const detail::Tree> tree_;
};

// Parses text that must be one YAML document (a UTF-8 byte-order mark is
// taken), or gives nullopt with the problems. Refused: text that is not
// valid UTF-8, control and invisible characters written as they are (the
// escapes of a double-quoted string write them), syntax errors (with
// yaml-cpp's words), a second document, anchors, aliases, merge keys (<<)
// and tags (!!str, !name), more than kMaxFileBytes, nesting deeper than
// kMaxDepth and a span longer than kMaxSpanBytes. Each anchor, alias, merge
// key and tag is reported; anything else ends the reading.
std::optional<Document> parse(std::string_view text, Problems& problems);

// ---------------------------------------------------------------- writing

// text as a YAML scalar that every YAML 1.1 and 1.2 reader reads back as
// text: as it is where that is sure, else in double quotes. Quoted are the
// empty string, the 1.1 booleans and nulls (y, No, on, ~, null, ...), what
// starts like a number or a time in any 1.1 or 1.2 form (0755, 0x1F, 1_000,
// 1e3, .5, .inf, 12:30, 2026-01-02), a leading or trailing space, a leading
// indicator (- ? : , [ ] { } # & * ! | > ' " % @ `), ": " and " #" and a
// final ":", the merge key <<, and every string with a control or invisible
// character, which is escaped (\n, \t, \x1b, \u202e; the rest of UTF-8
// stays as it is). nullopt when text is not valid UTF-8, which YAML cannot
// hold.
std::optional<std::string> scalar(std::string_view text);

// Block-style YAML in the order the calls come (any sorting is the
// caller's), two spaces a level, keys and values written through scalar():
//
//   Writer w;
//   w.comment("kovacli state");          // # kovacli state
//   w.beginMap("users");                 // users:
//   w.beginMap("alice");                 //   alice:
//   w.field("group", "staff");           //     group: staff
//   w.field("device-limit", 3);          //     device-limit: 3
//   w.field("enforced-mfa", false);      //     enforced-mfa: false
//   w.list("domains", {"a.example"});    //     domains:
//                                        //       - a.example
//   w.end();
//   w.beginMap("bob");
//   w.end();                             //   bob: {}
//   w.end();
//   auto text = w.text();
//
// An empty list is written "name: []". A comment's control and invisible
// characters and bytes that are not UTF-8 are escaped.
class Writer {
public:
    void beginMap(std::string_view key);
    // Ends the latest mapping begun.
    void end();
    void field(std::string_view key, std::string_view value);
    void field(std::string_view key, const char* value) { field(key, std::string_view(value)); }
    void field(std::string_view key, bool value);
    template <std::integral T>
    void field(std::string_view key, T value) {
        writeField(key, std::to_string(value));
    }
    void list(std::string_view key, const std::vector<std::string>& items);
    void comment(std::string_view text);

    // The text, once every mapping has ended; the first key or value that
    // was not valid UTF-8 fails it, "users.alice.group: not valid UTF-8".
    util::Result<std::string> text() const;

private:
    // The line of a new entry in the innermost mapping: its first one ends
    // the mapping's own line.
    void startEntry();
    void writeKey(std::string_view key);
    void writeField(std::string_view key, std::string_view written);
    // scalar(text), or "" after noting that the value at path could not be
    // written.
    std::string scalarAt(std::string_view text, std::string_view path);
    std::string pathOf(std::string_view key) const;

    struct Open {
        std::string path;
        bool empty = true;
    };
    std::vector<Open> open_;
    std::string out_;
    std::optional<util::Error> error_;
};

}  // namespace yaml
