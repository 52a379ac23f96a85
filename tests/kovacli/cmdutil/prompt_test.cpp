#include "cmdutil/prompt.h"

#include <gtest/gtest.h>

#include <optional>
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

// Both quit rules side by side: they part only where lower-casing reaches
// beyond ASCII.
TEST(ChoiceTest, QuitRules) {
    using kova::QuitRule;
    struct Case {
        std::string answer;
        bool ascii;    // QuitRule::asciiCaseless
        bool unicode;  // QuitRule::lowercasedUnicode
    };
    const Case cases[] = {
        {"quit", true, true},        {"QuIt", true, true},
        {"QU\u0130T", false, true},   // the dotted capital I lowers to i
        {"qu\u0131t", false, false},  // the dotless small i stays itself
        {"quit ", false, false},     {"q", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kova::isQuit(c.answer, QuitRule::asciiCaseless), c.ascii) << c.answer;
        EXPECT_EQ(kova::isQuit(c.answer, QuitRule::lowercasedUnicode), c.unicode) << c.answer;
    }
}

// Both position rules side by side, for three offers.
TEST(ChoiceTest, PositionRules) {
    using kova::PositionRule;
    using Position = std::optional<std::size_t>;
    struct Case {
        std::string answer;
        Position leading;  // PositionRule::leadingDigits
        Position whole;    // PositionRule::wholeNumber
    };
    const Case cases[] = {
        {"1", 1, 1},
        {"3", 3, 3},
        {"+2", 2, 2},
        {"2abc", 2, std::nullopt},
        {"2 ", 2, std::nullopt},
        {"02", 2, 2},
        {"0", std::nullopt, std::nullopt},
        {"4", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {"++1", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kova::chosenPosition(c.answer, 3, PositionRule::leadingDigits), c.leading) << c.answer;
        EXPECT_EQ(kova::chosenPosition(c.answer, 3, PositionRule::wholeNumber), c.whole) << c.answer;
    }
}

// Questions repeat until an answer names an offer or quits; a read failure
// ends the dialogue.
TEST(ChoiceTest, AskChoiceAsksUntilAnswered) {
    struct Case {
        std::string input;
        std::string out;
        std::string result;  // the position, or the error
    };
    const Case cases[] = {
        {"2\n", "Q? ", "2"},
        {"x\n9\n1\n", "Q? again\nQ? again\nQ? ", "1"},
        {"x\nQUIT\n", "Q? again\nQ? ", "cancelled"},
        {"x\n", "Q? again\nQ? ", "error reading input: EOF"},
    };
    const kova::ChoiceDialogue dialogue{.question = "Q? ",
                                        .count = 2,
                                        .quit = kova::QuitRule::asciiCaseless,
                                        .position = kova::PositionRule::wholeNumber,
                                        .cancelled = "cancelled",
                                        .retry = "again\n"};
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        kova::LineReader reader(in);
        auto chosen = kova::askChoice(out, reader, dialogue);
        EXPECT_EQ(chosen.ok() ? std::to_string(*chosen) : chosen.error().message(), c.result) << c.input;
        EXPECT_EQ(out.str(), c.out) << c.input;
    }
}

}  // namespace
