/*
 * Tests of the writing side: scalar() decides how one string is written, and Writer builds a whole
 * file from calls in order, returning it from text() or an error. A string stays plain only when
 * no reader could take it as another type, a structure or another string. Anything else is
 * double-quoted with escapes, and text that is not UTF-8 is refused. Writer nests mappings between
 * beginMap and end, indents two spaces per level, and keeps only the first failure it meets.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "yaml/strict.h"

namespace yaml {
namespace {

// want is the written form, or nullopt where scalar() must refuse the text.
struct ScalarCase {
    std::string text;
    std::optional<std::string> want;
};

// Words, dotted names, CIDR ranges, inner spaces and non-ASCII letters stay plain, as do
// 3com.example and a : or # with no space beside it. a:b stays plain and a: b is quoted; a#b stays
// plain and a #b is quoted. Anything a reader could take as a boolean, null, number, time,
// indicator or document marker is quoted.
TEST(ScalarTest, WritesPlainOnlyWhatEveryReaderReadsAsTheSameString) {
    const ScalarCase cases[] = {
        {"alice", "alice"},
        {"lab-net", "lab-net"},
        {"a.example", "a.example"},
        {"10.1.0.0/16", "10.1.0.0/16"},
        {"chacha20-poly1305", "chacha20-poly1305"},
        {"a b", "a b"},
        {"a:b", "a:b"},
        {"a#b", "a#b"},
        {"C:\\dir", "C:\\dir"},
        {"x-", "x-"},
        {"\xc3\xa9mile", "\xc3\xa9mile"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
        // YAML 1.1 booleans and nulls, in any case, and the empty string.
        {"", "\"\""},
        {"y", "\"y\""},
        {"N", "\"N\""},
        {"yes", "\"yes\""},
        {"No", "\"No\""},
        {"on", "\"on\""},
        {"OFF", "\"OFF\""},
        {"true", "\"true\""},
        {"False", "\"False\""},
        {"null", "\"null\""},
        {"Null", "\"Null\""},
        {"~", "\"~\""},
        {"<<", "\"<<\""},
        {"=", "\"=\""},
        // Numbers and times in any form.
        {"0755", "\"0755\""},
        {"0x1F", "\"0x1F\""},
        {"0o17", "\"0o17\""},
        {"0b101", "\"0b101\""},
        {"1_000", "\"1_000\""},
        {"1e3", "\"1e3\""},
        {"1.5", "\"1.5\""},
        {".5", "\".5\""},
        {"+1", "\"+1\""},
        {"-1", "\"-1\""},
        {"12:30", "\"12:30\""},
        {"08:00:00", "\"08:00:00\""},
        {"2026-01-02", "\"2026-01-02\""},
        {"2026-01-02 10:00:00 +2", "\"2026-01-02 10:00:00 +2\""},
        {"2027-06-30T00:00:00Z", "\"2027-06-30T00:00:00Z\""},
        {".inf", "\".inf\""},
        {"-.Inf", "\"-.Inf\""},
        {".NaN", "\".NaN\""},
        {"3com.example", "3com.example"},
        // Spaces and indicators.
        {" a", "\" a\""},
        {"a ", "\"a \""},
        {"- a", "\"- a\""},
        {"-a", "\"-a\""},
        {"a: b", "\"a: b\""},
        {"a:", "\"a:\""},
        {"a #b", "\"a #b\""},
        {"#a", "\"#a\""},
        {"?a", "\"?a\""},
        {":a", "\":a\""},
        {",a", "\",a\""},
        {"[a]", "\"[a]\""},
        {"{a}", "\"{a}\""},
        {"&a", "\"&a\""},
        {"*a", "\"*a\""},
        {"!a", "\"!a\""},
        {"|a", "\"|a\""},
        {">a", "\">a\""},
        {"'a'", "\"'a'\""},
        {"\"a\"", "\"\\\"a\\\"\""},
        {"%a", "\"%a\""},
        {"@a", "\"@a\""},
        {"`a", "\"`a\""},
        {"---", "\"---\""},
        {"...", "\"...\""},
        // Control and invisible characters, escaped.
        {"a\tb", "\"a\\tb\""},
        {"a\nb", "\"a\\nb\""},
        {"a\r\n", "\"a\\x0d\\n\""},
        {std::string("a\0b", 3), "\"a\\x00b\""},
        {"\x1b[2J", "\"\\x1b[2J\""},
        {"\x7f", "\"\\x7f\""},
        {"a\xc2\x85", "\"a\\u0085\""},
        {"a\xe2\x80\xa8", "\"a\\u2028\""},
        {"\xe2\x80\xae"
         "evil",
         "\"\\u202eevil\""},
        {"\xef\xbb\xbf"
         "a",
         "\"\\ufeffa\""},
        {"\xef\xbf\xbf", "\"\\uffff\""},
        {"back\\slash and \"quotes\"", "back\\slash and \"quotes\""},
        {"tab\\t \"x\"\t", "\"tab\\\\t \\\"x\\\"\\t\""},
        // Not UTF-8: YAML holds Unicode text only.
        {"\xff", std::nullopt},
        {"a\x80", std::nullopt},
        {"\xc3", std::nullopt},
        {"\xed\xa0\x80", std::nullopt},
    };
    for (const ScalarCase& c : cases) {
        EXPECT_EQ(scalar(c.text), c.want) << c.text;
    }
}

// Calls are written in order. beginMap opens a block two spaces deeper and end closes the latest
// one, so the final field lands back at the top level.
TEST(WriterTest, WritesBlockStyleInTheCallersOrder) {
    Writer w;
    w.comment("kovacli state");
    w.beginMap("users");
    w.beginMap("alice");
    w.field("group", "staff");
    w.field("device-limit", 3);
    w.field("quota", int64_t{-9'000'000'000});
    w.field("enforced-mfa", true);
    w.field("expires", "2027-06-30T00:00:00Z");
    w.list("domains", {"a.example", "no", "- x"});
    w.list("none", {});
    w.end();
    w.beginMap("bob smith");
    w.end();
    w.beginMap("yes");
    w.comment("only a comment");
    w.end();
    w.end();
    w.field("last", "");
    // Numbers and true are written bare. An empty map shows as {} and an empty list as []. A map
    // holding only a comment shows as its key alone with the comment indented beneath, and the key
    // yes is quoted like any value.
    EXPECT_EQ(*w.text(),
              "# kovacli state\n"
              "users:\n"
              "  alice:\n"
              "    group: staff\n"
              "    device-limit: 3\n"
              "    quota: -9000000000\n"
              "    enforced-mfa: true\n"
              "    expires: \"2027-06-30T00:00:00Z\"\n"
              "    domains:\n"
              "      - a.example\n"
              "      - \"no\"\n"
              "      - \"- x\"\n"
              "    none: []\n"
              "  bob smith: {}\n"
              "  \"yes\":\n"
              "    # only a comment\n"
              "last: \"\"\n");
}

TEST(WriterTest, CommentsEscapeWhatWouldBreakOrHideInTheFile) {
    Writer w;
    // An empty comment writes a lone #; otherwise # and a space come before the text.
    w.comment("");
    w.comment("two\nlines\x1b[2J \xe2\x80\xae \xff and \"quotes\\\"");
    EXPECT_EQ(*w.text(), "#\n# two\\x0alines\\x1b[2J \\u202e \\xff and \"quotes\\\"\n");
}

// YAML takes an implicit key of at most 1024 characters; a longer one is
// written "? key" and ": value", which every reader takes.
TEST(WriterTest, WritesAKeyLongerThanYamlAllowsExplicitly) {
    const std::string longest(1024, 'k');
    const std::string tooLong(1025, 'k');
    Writer w;
    w.field(longest, "a");
    w.beginMap(tooLong);
    w.field(tooLong, "b");
    w.end();
    w.list(tooLong + "!", {});
    const std::string text = *w.text();
    // At 1024 characters the key is implicit. At 1025 it is written as ? key, then : on its own
    // line with the nested block under it, or : [] for the empty list.
    EXPECT_EQ(text,
              longest + ": a\n? " + tooLong + "\n:\n  ? " + tooLong + "\n  : b\n? " + tooLong + "!\n: []\n");

    Problems problems;
    // The explicit keys read back to the same values.
    auto document = parse(text, problems);
    ASSERT_TRUE(document) << problems.lines("written")[0];
    auto top = document->root().map(problems);
    EXPECT_EQ(top->get(longest)->string(problems), "a");
    EXPECT_EQ(top->get(tooLong)->map(problems)->get(tooLong)->string(problems), "b");
    EXPECT_TRUE(top->get(tooLong + "!")->items(problems)->empty());
}

TEST(WriterTest, FailsAtTheFirstTextThatIsNotUtf8) {
    struct Case {
        std::string name;
        std::function<void(Writer&)> write;
        std::string want;
    };
    // A key error quotes the key in its path, and a list error names the item index. In the last
    // case the later \xff field is never reported, since only the first failure is kept.
    const Case cases[] = {
        {"a value",
         [](Writer& w) {
             w.beginMap("users");
             w.field("bob", "\xff");
             w.end();
         },
         "users.bob: not valid UTF-8"},
        {"a key",
         [](Writer& w) {
             w.beginMap("a\x80");
             w.end();
         },
         "\"a\x80\": not valid UTF-8"},
        {"a list item",
         [](Writer& w) {
             w.list("domains", {"a", "b\xc3"});
             w.field("x", "\xff");
         },
         "domains[1]: not valid UTF-8"},
    };
    for (const Case& c : cases) {
        Writer w;
        c.write(w);
        auto text = w.text();
        ASSERT_FALSE(text.ok()) << c.name;
        // text() carries the error, whose message() holds the path of the failing text and the
        // reason.
        EXPECT_EQ(text.error().message(), c.want) << c.name;
    }
}

}  // namespace
}  // namespace yaml
