/*
 * Tests the JSON Lines reader. Each non-blank line must hold one JSON object whose values are
 * scalars; it becomes a row, or a failed row with a reason, and reading goes on with the next
 * line. readAll also checks that reading in small pieces gives the same result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_all.h"
#include "rows/reader.h"

namespace rows {
namespace {

using testing::readAll;

// Wraps openJsonLines in the Opener signature that readAll takes.
util::Result<std::unique_ptr<Reader>> openObjects(ReadFn input) { return openJsonLines(std::move(input)); }

TEST(JsonLinesTest, EachLineIsOneFlatObject) {
    struct Case {
        std::string name;
        std::string input;
        std::vector<std::string> want;
    };
    // Numbers keep their text as written, such as 1.50, 1E3 and integers too large for 64 bits,
    // and null becomes an empty value. Error positions count bytes from 1: in {"a":1 the fault is
    // byte 7, just past the end. Whitespace-only lines are skipped but still counted, which is why
    // the second object is row 4. A line of kMaxRowBytes x's plus its quotes and braces is over
    // the limit, and the next line is still read.
    const Case cases[] = {
        {"scalars",
         R"({"name":"alice","age":30,"admin":true,"guest":false,"note":null,"f":1.50})"
         "\n",
         {"1 name=alice | age=30 | admin=true | guest=false | note= | f=1.50", "end"}},
        {"numbers",
         R"({"neg":-5,"max":18446744073709551615,"big":123456789012345678901234567890,"e":1E3})",
         {"1 neg=-5 | max=18446744073709551615 | big=123456789012345678901234567890 | e=1E3", "end"}},
        {"escapes decoded", R"({"a":"x\ny\u00e9\"","k\tey":""})", {"1 a=x\ny\xc3\xa9\" | k\tey=", "end"}},
        {"an empty object", "{}\n", {"1", "end"}},
        {"blank lines, CRLF and a byte-order mark",
         "\xEF\xBB\xBF{\"a\":1}\r\n\r\n \t\n{\"a\":2}",
         {"1 a=1", "4 a=2", "end"}},
        {"nested values",
         "{\"a\":[1]}\n{\"b\":1,\"a\":{}}\n{\"ok\":1}\n",
         {"1 ! the value of \"a\" is an array or object", "2 ! the value of \"a\" is an array or object",
          "3 ok=1", "end"}},
        {"not an object",
         "[1]\n1\n\"x\"\nnull\n",
         {"1 ! not a JSON object", "2 ! not a JSON object", "3 ! not a JSON object", "4 ! not a JSON object",
          "end"}},
        {"not JSON",
         "{\"a\":1\n{a:1}\n{\"a\":1} x\n",
         {"1 ! not valid JSON at byte 7", "2 ! not valid JSON at byte 2", "3 ! not valid JSON at byte 9",
          "end"}},
        {"a repeated key", R"({"a":1,"b":2,"a":3})", {"1 ! key \"a\" appears twice", "end"}},
        {"a key's control characters escaped",
         R"({"a\u001b":1,"a\u001b":2})",
         {"1 ! key \"a\\x1b\" appears twice", "end"}},
        {"invalid UTF-8", "{\"a\":\"\xff\"}\n{\"a\":\"\"}\n", {"1 ! not valid UTF-8", "2 a=", "end"}},
        {"a long line",
         "{\"a\":\"" + std::string(kMaxRowBytes, 'x') + "\"}\n{}\n",
         {"1 ! line longer than 64 KiB", "2", "end"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAll(openObjects, c.input), c.want) << c.name;
    }
}

TEST(JsonLinesTest, RowsNameTheirOwnColumns) {
    auto reader = openJsonLines(testing::serve("{\"a\":1}\n", 0));
    // columns() is empty because each object brings its own keys.
    EXPECT_TRUE(reader->columns().empty());
}

}  // namespace
}  // namespace rows
