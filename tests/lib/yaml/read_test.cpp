/*
 * Tests of the reading side: how values are checked against the setup schema, how mapping keys are
 * checked, and the exact text of each problem. Most tests run problemsReading over a table of
 * cases; the rest call parse() and the node and mapping accessors directly to see the values
 * handed back. Repeated keys are reported when a mapping is taken, each accessor reports a value
 * of the wrong kind, and finish() reports keys never asked for, so the order of lines follows the
 * order of these calls. The last tests cover Problems.lines and quoted, which escape text for
 * printing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_reader.h"
#include "yaml/strict.h"

namespace yaml {
namespace {

using testing::problemsReading;

// Same shape as in the parse tests: a labelled input and every expected line, in order.
struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> want;
};

// Each case writes one schema key with a wrong value. A scalar of the wrong form is quoted back as
// written, while a quoted scalar or a collection is named by its kind. The empty-value cases
// expect 1:1 whatever the key's column. 100, -5 and a 20-digit number beyond 64 bits all get the
// same range message, and 0755 gets its own leading-zero message.
TEST(ReadTest, RefusesAValueOfTheWrongKindWithItsPlaceAndPath) {
    const Case cases[] = {
        // Only true and false are booleans; YAML 1.1's other words are not guessed at.
        {"yes", "enabled: yes", {"setup.yaml:1:10: enabled: expected true or false, not \"yes\""}},
        {"no", "enabled: no", {"setup.yaml:1:10: enabled: expected true or false, not \"no\""}},
        {"on", "enabled: on", {"setup.yaml:1:10: enabled: expected true or false, not \"on\""}},
        {"off", "enabled: off", {"setup.yaml:1:10: enabled: expected true or false, not \"off\""}},
        {"y", "enabled: y", {"setup.yaml:1:10: enabled: expected true or false, not \"y\""}},
        {"n", "enabled: n", {"setup.yaml:1:10: enabled: expected true or false, not \"n\""}},
        {"True", "enabled: True", {"setup.yaml:1:10: enabled: expected true or false, not \"True\""}},
        {"FALSE", "enabled: FALSE", {"setup.yaml:1:10: enabled: expected true or false, not \"FALSE\""}},
        {"1", "enabled: 1", {"setup.yaml:1:10: enabled: expected true or false, not \"1\""}},
        {"quoted true",
         "enabled: \"true\"",
         {"setup.yaml:1:10: enabled: expected true or false, not a quoted string"}},
        {"nothing", "enabled:", {"setup.yaml:1:1: enabled: expected true or false, not an empty value"}},
        // Integers are plain decimal.
        {"hexadecimal", "limit: 0x1F", {"setup.yaml:1:8: limit: expected a whole number, not \"0x1F\""}},
        {"octal, YAML 1.2", "limit: 0o17", {"setup.yaml:1:8: limit: expected a whole number, not \"0o17\""}},
        {"octal, YAML 1.1",
         "limit: 0755",
         {"setup.yaml:1:8: limit: expected a whole number without a leading 0, not \"0755\""}},
        {"underscores", "limit: 1_0", {"setup.yaml:1:8: limit: expected a whole number, not \"1_0\""}},
        {"an exponent", "limit: 1e1", {"setup.yaml:1:8: limit: expected a whole number, not \"1e1\""}},
        {"a fraction", "limit: 10.0", {"setup.yaml:1:8: limit: expected a whole number, not \"10.0\""}},
        {"a plus sign", "limit: +10", {"setup.yaml:1:8: limit: expected a whole number, not \"+10\""}},
        {"sexagesimal", "limit: 1:30", {"setup.yaml:1:8: limit: expected a whole number, not \"1:30\""}},
        {"quoted", "limit: \"10\"", {"setup.yaml:1:8: limit: expected a whole number, not a quoted string"}},
        {"a list", "limit: [10]", {"setup.yaml:1:8: limit: expected a whole number, not a list"}},
        {"above the range", "limit: 100", {"setup.yaml:1:8: limit: must be between 1 and 99"}},
        {"below the range", "limit: -5", {"setup.yaml:1:8: limit: must be between 1 and 99"}},
        {"beyond 64 bits",
         "limit: 99999999999999999999",
         {"setup.yaml:1:8: limit: must be between 1 and 99"}},
        // Strings are any scalar, quoted or not.
        {"a mapping for a string",
         "name: {a: b}",
         {"setup.yaml:1:7: name: expected a string, not a mapping"}},
        {"null for a string", "name: null", {"setup.yaml:1:1: name: expected a string, not an empty value"}},
        {"~ for a string", "name: ~", {"setup.yaml:1:1: name: expected a string, not an empty value"}},
        {"a list item that is not a string",
         "domains: [a, [b], {c: d}, e]",
         {"setup.yaml:1:14: domains[1]: expected a string, not a list",
          "setup.yaml:1:19: domains[2]: expected a string, not a mapping"}},
        {"a string for a list",
         "domains: a.example",
         {"setup.yaml:1:10: domains: expected a list, not \"a.example\""}},
        {"a list for a mapping", "users: [bob]", {"setup.yaml:1:8: users: expected a mapping, not a list"}},
        {"a scalar for the document", "just text", {"setup.yaml:1:1: expected a mapping, not \"just text\""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(problemsReading(c.input), c.want) << c.name;
    }
}

// A repeated key is reported at its second occurrence, naming where the first stood, and the first
// value is the one read: limit: 3 passes and the later x is never checked. Unknown keys list the
// known ones in the order readSetup asks for them. Keys that are not strings are refused,
// including an absent key and ~, while a quoted "null" stays a string key.
TEST(ReadTest, RefusesKeysThatAreRepeatedUnknownOrNotStrings) {
    const Case cases[] = {
        {"a repeated key; the first counts",
         "limit: 3\nname: a\nlimit: x\n",
         {"setup.yaml:3:1: repeated key \"limit\" (first at line 1, column 1)"}},
        {"a repeated name in a mapping by names",
         "users:\n  bob: {}\n  eve: {}\n  bob: {group: x}\n",
         {"setup.yaml:4:3: users: repeated key \"bob\" (first at line 2, column 3)"}},
        {"an unknown key, with the known ones",
         "name: a\npasword: x\n",
         {"setup.yaml:2:1: unknown key \"pasword\" (known: name, enabled, limit, domains, users)"}},
        {"an unknown key deeper down",
         "users:\n  bob:\n    grup: staff\n",
         {"setup.yaml:3:5: users.bob: unknown key \"grup\" (known: group, admin)"}},
        {"a list as a key", "[a]: 1\n", {"setup.yaml:1:1: a key must be a string, not a list"}},
        {"a mapping as a key", "? {a: 1}\n: 2\n", {"setup.yaml:1:3: a key must be a string, not a mapping"}},
        {"no key", ": 1\n", {"setup.yaml:1:1: a key must be a string, not an empty value"}},
        {"~ as a key", "~: 1\n", {"setup.yaml:1:1: a key must be a string, not an empty value"}},
        {"a quoted null is a string",
         "\"null\": 1\n",
         {"setup.yaml:1:1: unknown key \"null\" (known: name, enabled, limit, domains, users)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(problemsReading(c.input), c.want) << c.name;
    }
}

// One document with a problem on most lines shows that reading goes on past each problem.
TEST(ReadTest, ReportsEveryProblemOfADocumentInOneRun) {
    const std::string text =
        "name: [a]\n"
        "enabled: yes\n"
        "limit: 0x10\n"
        "domains: [a.example, {b: c}]\n"
        "users:\n"
        "  alice:\n"
        "    group: staff\n"
        "    admin: on\n"
        "  \"bob smith\":\n"
        "    grup: staff\n"
        "  alice: {}\n"
        "name: again\n"
        "extra: 1\n";
    EXPECT_EQ(problemsReading(text),
              (std::vector<std::string>{
                  "setup.yaml:12:1: repeated key \"name\" (first at line 1, column 1)",
                  "setup.yaml:1:7: name: expected a string, not a list",
                  "setup.yaml:2:10: enabled: expected true or false, not \"yes\"",
                  "setup.yaml:3:8: limit: expected a whole number, not \"0x10\"",
                  "setup.yaml:4:22: domains[1]: expected a string, not a mapping",
                  "setup.yaml:11:3: users: repeated key \"alice\" (first at line 6, column 3)",
                  "setup.yaml:8:12: users.alice.admin: expected true or false, not \"on\"",
                  "setup.yaml:10:5: users.\"bob smith\": unknown key \"grup\" (known: group, admin)",
                  "setup.yaml:13:1: unknown key \"extra\" (known: name, enabled, limit, domains, users)",
              }));
}

// Reads an accepted document through the accessors and checks what each returns.
TEST(ReadTest, GivesTheValuesAsWritten) {
    Problems problems;
    auto document = parse(
        "name: \"null\"\n"
        "enabled: false\n"
        "limit: -0\n"
        "domains:\n"
        "  - a.example\n"
        "  - \"yes\"\n"
        "  - 0755\n"
        "users:\n"
        "  bob: {}\n"
        "  \"e v\": ~\n"
        "empty:\n",
        problems);
    ASSERT_TRUE(document);
    auto top = document->root().map(problems);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->get("name")->string(problems), "null");
    EXPECT_EQ(top->get("enabled")->boolean(problems), false);
    // -0 is plain decimal and reads as 0, inside the range -1 to 1 given here.
    EXPECT_EQ(top->get("limit")->integer(problems, -1, 1), 0);
    // strings() keeps items as written: the quoted yes and the plain 0755, which integer() would
    // refuse, are both strings here.
    EXPECT_EQ(top->get("domains")->strings(problems), (std::vector<std::string>{"a.example", "yes", "0755"}));
    auto users = top->get("users")->map(problems);
    ASSERT_TRUE(users);
    const auto entries = users->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "bob");
    EXPECT_EQ(entries[0].keyMark, (Mark{9, 3}));
    EXPECT_EQ(entries[0].value.path(), "users.bob");
    EXPECT_EQ(entries[1].key, "e v");
    // A key with a space is quoted in paths, and ~ as a value makes isNull true.
    EXPECT_EQ(entries[1].value.path(), "users.\"e v\"");
    EXPECT_TRUE(entries[1].value.isNull());
    // Nothing is an empty list and an empty mapping.
    auto empty = top->get("empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->strings(problems), std::vector<std::string>{});
    EXPECT_TRUE(empty->map(problems));
    // get on a key absent from the file gives an empty result rather than a problem.
    EXPECT_FALSE(top->get("absent"));
    // Every key present was asked for, so finish() adds nothing and no problem line is left.
    top->finish(problems);
    EXPECT_EQ(problems.lines("setup.yaml"), std::vector<std::string>{});
}

// yaml-cpp gives \N and \_ as bare Latin-1 bytes, which are not UTF-8.
TEST(ReadTest, GivesEveryEscapeAsUtf8) {
    Problems problems;
    auto document = parse("\"k\\N\": \"\\N\\_\\L\\P\\x41\\u00e9\\U0001F600\\0\\e\\t\"", problems);
    ASSERT_TRUE(document);
    auto entries = document->root().map(problems)->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, "k\xc2\x85");
    // The expected bytes carry an explicit length of 20 because of the embedded NUL: 2 + 2 + 3 + 3
    // + 1 + 2 + 4 + 1 + 1 + 1, one group per escape in order.
    EXPECT_EQ(entries[0].value.string(problems), std::string("\xc2\x85\xc2\xa0\xe2\x80\xa8\xe2\x80\xa9"
                                                             "A\xc3\xa9\xf0\x9f\x98\x80\0\x1b\t",
                                                             20));
}

TEST(ReadTest, ColumnsCountCharacters) {
    // On the second line the key's second character takes two bytes. Even so, the [ of [x] is
    // reported at column 19, counted in characters, where a byte count would give 20. The next key
    // starts at column 24 on the same count.
    EXPECT_EQ(
        problemsReading("users:\n  j\xc3\xb3zsef: {group: [x], \xe2\x9c\x93: 1}\n"),
        (std::vector<std::string>{
            "setup.yaml:2:19: users.\"j\xc3\xb3zsef\".group: expected a string, not a list",
            "setup.yaml:2:24: users.\"j\xc3\xb3zsef\": unknown key \"\xe2\x9c\x93\" (known: group, admin)",
        }));
}

// A path segment stays bare when the key is made only of letters, digits, _ and -. Any other key
// is written as quoted() writes it, with a line feed as \x0a, so a dot inside a key does not read
// as a separator.
TEST(ReadTest, PathsQuoteKeysThatAreNotPlainWords) {
    const Case cases[] = {
        {"a word",
         "users: {bob_2-x: {admin: 1}}",
         {"setup.yaml:1:26: users.bob_2-x.admin: expected true or false, not \"1\""}},
        {"a dot",
         "users: {a.b: {admin: 1}}",
         {"setup.yaml:1:22: users.\"a.b\".admin: expected true or false, not \"1\""}},
        {"quotes and backslashes",
         "users: {'a\"b\\c': {admin: 1}}",
         {"setup.yaml:1:26: users.\"a\\\"b\\\\c\".admin: expected true or false, not \"1\""}},
        {"an escaped line feed",
         "users: {\"a\\nb\": {admin: 1}}",
         {"setup.yaml:1:25: users.\"a\\x0ab\".admin: expected true or false, not \"1\""}},
        {"empty",
         "users: {\"\": {admin: 1}}",
         {"setup.yaml:1:21: users.\"\".admin: expected true or false, not \"1\""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(problemsReading(c.input), c.want) << c.name;
    }
}

TEST(ProblemsTest, LinesEscapeTheControlCharactersOfEveryPart) {
    Problems problems;
    // An empty path leaves just the mark and the message.
    problems.add(Mark{2, 3}, "", "one");
    problems.add(Mark{4, 5}, "a\x1b[2Jb", "two\nlines");
    // The file name, the path and the message each have their control bytes written as \x escapes.
    EXPECT_EQ(problems.lines("set\x07up.yaml"),
              (std::vector<std::string>{"set\\x07up.yaml:2:3: one",
                                        "set\\x07up.yaml:4:5: a\\x1b[2Jb: two\\x0alines"}));
}

TEST(ProblemsTest, QuotedWritesTextAsJsonDoesWithControlsEscaped) {
    EXPECT_EQ(quoted("plain"), "\"plain\"");
    EXPECT_EQ(quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(quoted("tab\there\x1b\xe2\x80\xae"), "\"tab\\x09here\\x1b\\u202e\"");
}

}  // namespace
}  // namespace yaml
