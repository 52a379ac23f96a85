/*
 * Tests the value list reader, which reads one value per line into a row whose single column has
 * the name given at open. Lines are trimmed of ASCII and Unicode white space. Lines that are empty
 * after trimming, or that start with '#', are skipped. A row's number is its line number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_all.h"
#include "rows/reader.h"

namespace rows {
namespace {

using testing::readAll;

// Fits openValueList to the Opener signature, naming the column "id".
util::Result<std::unique_ptr<Reader>> openIds(ReadFn input) { return openValueList(std::move(input), "id"); }

TEST(ValueListTest, ReadsOneTrimmedValuePerLine) {
    struct Case {
        std::string name;
        std::string input;
        std::vector<std::string> want;
    };
    const std::string longLine(kMaxRowBytes + 1, 'x');
    // A byte-order mark counts only at the very start of the input, and a partial one is invalid
    // UTF-8. Comment lines are dropped before UTF-8 and length checks, so bad bytes or a long
    // comment fail nothing. A '#' after other text stays part of the value.
    const Case cases[] = {
        {"plain", "alice\nbob\n", {"1 id=alice", "2 id=bob", "end"}},
        {"no final line feed", "alice\nbob", {"1 id=alice", "2 id=bob", "end"}},
        {"empty input", "", {"end"}},
        {"white space trimmed, inner kept", "  two words \t\n", {"1 id=two words", "end"}},
        {"unicode white space trimmed", "\xc2\xa0name\xe3\x80\x80\n", {"1 id=name", "end"}},
        {"empty and blank lines skipped", "\n \t\na\n\n", {"3 id=a", "end"}},
        {"comments skipped", "# ids\n  # indented\na#b\n", {"3 id=a#b", "end"}},
        {"CRLF", "a\r\nb\r\n", {"1 id=a", "2 id=b", "end"}},
        {"a CR alone stays inside a line", "a\rb\n", {"1 id=a\rb", "end"}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "a\n",
         {"1 id=a", "end"}},
        {"byte-order mark on a later line is text",
         "a\n\xEF\xBB\xBF"
         "b\n",
         {"1 id=a",
          "2 id=\xEF\xBB\xBF"
          "b",
          "end"}},
        {"the start of a byte-order mark is text",
         "\xEF\xBB"
         "a\n",
         {"1 ! not valid UTF-8", "end"}},
        {"invalid UTF-8 fails its row only",
         "ok\n\xff\nnext\n",
         {"1 id=ok", "2 ! not valid UTF-8", "3 id=next", "end"}},
        {"overlong form", "\xc0\xaf\n", {"1 ! not valid UTF-8", "end"}},
        {"invalid UTF-8 in a comment", "# \xff\na\n", {"2 id=a", "end"}},
        {"a long line fails and the next is read",
         longLine + "\nafter\n",
         {"1 ! line longer than 64 KiB", "2 id=after", "end"}},
        {"a long comment is skipped", "#" + longLine + "\na\n", {"2 id=a", "end"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAll(openIds, c.input), c.want) << c.name;
    }
}

TEST(ValueListTest, TheLimitIsOnTheLineWithoutItsEnd) {
    // The limit counts the line's bytes without its LF or CRLF, so exactly kMaxRowBytes bytes
    // passes with either ending or with none.
    const std::string full(kMaxRowBytes, 'x');
    for (const std::string_view end : {"\n", "\r\n", ""}) {
        auto reader = openValueList(testing::serve(full + std::string(end), 0), "id");
        auto row = reader->next();
        ASSERT_TRUE(row.ok() && *row);
        EXPECT_TRUE((*row)->ok()) << (*row)->error;
        const std::string* value = (*row)->find("id");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, full);
    }
}

TEST(ValueListTest, ItsOneColumnIsTheNameGiven) {
    auto reader = openValueList(testing::serve("x\n", 0), "name");
    EXPECT_EQ(reader->columns(), std::vector<std::string>{"name"});
    auto row = reader->next();
    ASSERT_TRUE(row.ok() && *row);
    // The name given at open replaces "id"; find looks a value up by column name and returns null
    // for a name that is not a column.
    EXPECT_EQ((*row)->find("id"), nullptr);
    ASSERT_NE((*row)->find("name"), nullptr);
    EXPECT_EQ(*(*row)->find("name"), "x");
}

}  // namespace
}  // namespace rows
