#include "cmdutil/prompt.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads lines until the first error; returns the lines and that error.
std::pair<std::vector<std::string>, std::string> readAll(const std::string& input) {
    std::istringstream in(input);
    kova::LineReader reader(in);
    std::vector<std::string> lines;
    for (;;) {
        auto line = reader.readLine();
        if (!line.ok()) return {lines, line.error().message()};
        lines.push_back(*line);
    }
}

TEST(LineReaderTest, TrimsEachLineAndEndsWithEof) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string input;
        Lines want;
    };
    const Case cases[] = {
        {"", {}},
        {"abc\n", {"abc"}},
        {"  two  words \r\n\n", {"two  words", ""}},
        {"\xc2\xa0quit\xc2\x85\n", {"quit"}},
        {"first\nsecond\n", {"first", "second"}},
        {"done\npartial", {"done"}},  // a line without its line feed is not an answer
        {std::string(5000, 'x') + "\n", {std::string(5000, 'x')}},
    };
    for (const Case& c : cases) {
        const auto [lines, error] = readAll(c.input);
        EXPECT_EQ(lines, c.want) << testing::PrintToString(c.input);
        EXPECT_EQ(error, "EOF");
    }
}

}  // namespace
