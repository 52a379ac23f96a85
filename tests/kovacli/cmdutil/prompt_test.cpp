#include "cmdutil/prompt.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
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

// Input without line feeds is read only so far; the longest line is 64 KiB.
TEST(LineReaderTest, LinesAreBounded) {
    const std::string longest(64 * 1024, 'x');
    auto [lines, error] = readAll(longest + "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().size(), longest.size());
    EXPECT_EQ(error, "EOF");

    std::tie(lines, error) = readAll("first\n" + longest + "x\nnext\n");
    EXPECT_EQ(lines, std::vector<std::string>{"first"});
    EXPECT_EQ(error, "line longer than 64 KiB");
}

}  // namespace
