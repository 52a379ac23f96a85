/*
 * Tests of parse() through the helpers problemsReading and problemsParsing, which return the
 * problems of one run as the lines printed for setup.yaml. Each table case pairs a text with the
 * exact lines expected, in order, so an empty list means the text is taken. The tables cover
 * syntax and YAML features a file may not use, characters refused by their place, plain YAML that
 * is accepted, and bounds on file size, nesting depth and span length. Each message carries line
 * and column, plus the path to the node where one exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_reader.h"
#include "yaml/strict.h"

namespace yaml {
namespace {

using testing::problemsParsing;
using testing::problemsReading;

// One table row: name labels a failure, input is the whole file text and want is every expected
// problem line in the order reported.
struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> want;
};

// problemsReading parses and then, if parsing succeeded, reads the setup schema. These cases show
// that parse-level refusals report their position, and also the node's path once a tree exists.
TEST(ParseTest, RefusesWhatAFileMayNotUseWithItsPlace) {
    const Case cases[] = {
        {"a syntax error ends the reading",
         "name: [a\nlimit: 0x1\n",
         {"setup.yaml:2:6: not valid YAML: end of sequence flow not found"}},
        {"a second document",
         "name: a\n---\nname: b\n",
         {"setup.yaml:2:1: a second document: a file holds one"}},
        {"an empty second document",
         "name: a\n---\n",
         {"setup.yaml:2:1: a second document: a file holds one"}},
        {"anchors and aliases, each one",
         "name: &x a\nusers:\n  bob: *x\n  eve: &y {group: b}\n",
         {"setup.yaml:1:7: name: anchors (&name) are not allowed",
          "setup.yaml:3:8: users.bob: aliases (*name) are not allowed",
          "setup.yaml:4:8: users.eve: anchors (&name) are not allowed"}},
        {"a merge key",
         "users:\n  bob:\n    <<: {group: a}\n",
         {"setup.yaml:3:5: users.bob: merge keys (<<) are not allowed"}},
        {"tags, the empty one too",
         "name: !!str a\nenabled: ! true\nlimit: !int 3\ndomains: !!seq [a]\n",
         {"setup.yaml:1:7: name: tags (!name, !!type) are not allowed",
          "setup.yaml:2:10: enabled: tags (!name, !!type) are not allowed",
          "setup.yaml:3:8: limit: tags (!name, !!type) are not allowed",
          "setup.yaml:4:10: domains: tags (!name, !!type) are not allowed"}},
        {"tags that yaml-cpp does not tell from none",
         "name: !<?> a\nenabled: !<?> ~\ndomains: !<!> [a]\n",
         {"setup.yaml:1:7: name: tags (!name, !!type) are not allowed",
          "setup.yaml:2:10: enabled: tags (!name, !!type) are not allowed",
          "setup.yaml:3:10: domains: tags (!name, !!type) are not allowed"}},
        {"a tag on the document",
         "--- !setup\nname: a\n",
         {"setup.yaml:1:5: tags (!name, !!type) are not allowed"}},
        {"a tag on a key", "!!str name: a\n", {"setup.yaml:1:1: tags (!name, !!type) are not allowed"}},
        {"a byte that is not UTF-8", "name: a\nlimit: 3\xff\n", {"setup.yaml:2:9: not valid UTF-8"}},
        {"a control character",
         "name: \"a\x04\"\n",
         {"setup.yaml:1:9: control or invisible character \\x04: write it as that escape in a double-quoted "
          "string"}},
        {"NUL",
         std::string("name: a\0", 8),
         {"setup.yaml:1:8: control or invisible character \\x00: write it as that escape in a double-quoted string"}},
        {"a bidirectional override after other text",
         "users:\n  \xc3\xa9mile: {group: \xe2\x80\xae"
         "a}\n",
         {"setup.yaml:2:18: control or invisible character \\u202e: write it as that escape in a double-quoted "
          "string"}},
        {"a byte-order mark past the start",
         "name: a\n\xef\xbb\xbflimit: 3\n",
         {"setup.yaml:2:1: control or invisible character \\ufeff: write it as that escape in a double-quoted "
          "string"}},
        {"YAML 1.1's next line",
         "name: a\xc2\x85limit: 3\n",
         {"setup.yaml:1:8: control or invisible character \\u0085: write it as that escape in a double-quoted "
          "string"}},
        {"a carriage return alone",
         "name: a\rlimit: 3\n",
         {"setup.yaml:1:8: a carriage return without a line feed after it"}},
    };
    // EXPECT rather than ASSERT keeps the loop going, so one run shows every failing case, each
    // tagged with its name.
    for (const Case& c : cases) {
        EXPECT_EQ(problemsReading(c.input), c.want) << c.name;
    }
}

TEST(ParseTest, TakesPlainYamlAsItComes) {
    const Case cases[] = {
        {"an empty file", "", {}},
        {"comments and blank lines only", "# nothing yet\n\n   \n", {}},
        {"a byte-order mark and CRLF line ends",
         "\xef\xbb\xbfname: a\r\nlimit: x\r\n",
         {"setup.yaml:2:8: limit: expected a whole number, not \"x\""}},
        {"document markers", "---\nname: a\n...\n", {}},
        {"tabs between tokens and in quotes", "name:\t\"a\tb\"\n", {}},
        {"a quoted << is a key like any other",
         "\"<<\": 1\n",
         {"setup.yaml:1:1: unknown key \"<<\" (known: name, enabled, limit, domains, users)"}},
        {"explicit keys and block scalars",
         "? name\n: |\n  two\n  lines\ndomains: >\n  folded\n",
         {"setup.yaml:5:10: domains: expected a list, not a quoted string"}},
        {"flow style", "{name: a, users: {bob: {group: staff, admin: true}}, domains: [a, b]}", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(problemsReading(c.input), c.want) << c.name;
    }
}

TEST(ParseTest, RefusesAFileLargerThanTheBound) {
    // A comment fills the file to the byte: the size alone decides.
    std::string text = "# " + std::string(kMaxFileBytes - 3, 'x') + "\n";
    // Two bytes of "# ", kMaxFileBytes - 3 x's and the line feed add up to exactly kMaxFileBytes,
    // which is still accepted.
    EXPECT_EQ(problemsParsing(text), std::vector<std::string>{});
    text += "\n";
    // One byte more is refused, and the problem sits at 1:1 since it concerns the whole file
    // rather than a place in it.
    EXPECT_EQ(problemsParsing(text), std::vector<std::string>{"setup.yaml:1:1: larger than 8 MiB"});
}

// Concatenates piece the given number of times; zero gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// yaml-cpp parses by recursion: nesting that deep must be refused before it
// runs out of stack, however much of it the file holds.
TEST(ParseTest, RefusesNestingDeeperThanTheBound) {
    const std::string deep = "lists and mappings nested deeper than 64 levels";
    // The bound is 64 levels: 64 nested lists are accepted and 65 are not. In the 65-list case the
    // 65th "[" sits at column 65, and the path is item 0 of each of the 64 enclosing lists. Each
    // "{a: " is four characters, so the 65th mapping opens at column 4 × 64 + 1 = 257, under a
    // path of 64 keys named a.
    const Case cases[] = {
        {"64 lists", repeated("[", 64) + repeated("]", 64), {}},
        {"65 lists",
         repeated("[", 65) + repeated("]", 65),
         {"setup.yaml:1:65: " + repeated("[0]", 64) + ": " + deep}},
        {"65 flow mappings",
         repeated("{a: ", 65) + "x" + repeated("}", 65),
         {"setup.yaml:1:257: a" + repeated(".a", 63) + ": " + deep}},
        // An unclosed "[" or "{" may still start a key: yaml-cpp makes a
        // mapping of each, keyed by what follows.
        {"100,000 lists never closed", repeated("[", 100'000), {"setup.yaml:1:33: " + deep}},
        {"100,000 flow mappings never closed", repeated("{a: ", 100'000), {"setup.yaml:1:253: " + deep}},
        {"block mappings",
         [] {
             std::string text;
             for (int level = 0; level < 100; ++level) text += std::string(2 * level, ' ') + "a:\n";
             return text;
         }(),
         {"setup.yaml:65:129: a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a."
          "a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a: " +
          deep}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(problemsParsing(c.input), c.want) << c.name;
    }
}

// yaml-cpp holds a flow collection token by token until it ends, and each
// token costs some hundred bytes: what it would have to hold is bounded.
TEST(ParseTest, RefusesASpanLongerThanTheBound) {
    // The bound here is 256 KiB of one value or flow collection; the message points the writer to
    // block lists.
    const std::string tooLong =
        "more than 256 KiB in one value or flow collection ([...], {...}); write long lists one item a line";
    // Both long lists hold 150 × 1024 items of "a,", 307,200 bytes, past the bound. The top-level
    // one, which could still be an implicit key, is refused, and its reported column 266,240 lies
    // past 262,144. The same list as the value of domains is taken. A 300 KiB quoted value is
    // refused and a 200 KiB one is taken. The 20,000 comment blocks of 21 bytes each add 420,000
    // bytes yet are not counted.
    const Case cases[] = {
        // Reported at the last node yaml-cpp gave before the cut.
        {"a flow list that could be a key",
         "[" + repeated("a,", 150 * 1024) + "]",
         {"setup.yaml:1:266240: " + tooLong}},
        {"a value",
         "name: a\nusers: \"" + std::string(300 * 1024, 'x') + "\"\n",
         {"setup.yaml:2:1: users: " + tooLong}},
        {"a long value within the bound", "name: \"" + std::string(200 * 1024, 'x') + "\"\n", {}},
        {"a long flow list after its key", "domains: [" + repeated("a,", 150 * 1024) + "]\n", {}},
        {"comments and blank lines do not count",
         "name: a\n" + repeated("# a line of comment\n\n", 20'000) + "limit: 3\n",
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(problemsReading(c.input), c.want) << c.name;
    }
}

}  // namespace
}  // namespace yaml
