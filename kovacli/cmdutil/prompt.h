// Answers to interactive questions, read line by line from the command's
// input. A command makes one reader and asks all its questions through it.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/terminal.h"

namespace kova {

// The longest line read from the command's input, answers and secrets alike:
// far beyond any of them, so input without line feeds cannot fill the memory.
inline constexpr std::size_t kMaxInputLine = 64 * 1024;
inline constexpr std::string_view kMaxInputLineText = "64 KiB";

// One line of input as read, without its line feed.
struct InputLine {
    std::string text;
    bool ended = false;    // the input ended before a line feed
    bool tooLong = false;  // more than kMaxInputLine bytes; the rest is left unread
};

// The next line of in; fails only when in cannot be read ("input/output error").
util::Result<InputLine> readInputLine(std::istream& in);

class LineReader {
public:
    explicit LineReader(std::istream& in) : in_(in) {}

    // The next line without its line feed and surrounding white space (inner
    // spaces stay). Input that ends before a line feed fails with "EOF", even
    // when part of a line was typed, and a line longer than kMaxInputLine
    // with "line longer than 64 KiB"; callers wrap it ("error reading input: %v").
    util::Result<std::string> readLine();

private:
    std::istream& in_;
};

// While alive, what is typed for a secret does not show: when in is the
// process's own standard input and that is a terminal, its echo is off.
// Made before the prompt is printed, so nothing typed after it appears;
// input that is not typed (a pipe, a test's stream) is left alone.
class HiddenTyping {
public:
    explicit HiddenTyping(std::istream& in);
    // Whether the secret is typed at a terminal: a prompt is then due.
    bool atTerminal() const { return hidden_.has_value(); }

private:
    std::optional<util::HiddenInput> hidden_;
};

// Prints prompt (no line break), then reads one trimmed answer; a read
// failure, end of input included, is "error reading input: <reason>".
util::Result<std::string> ask(std::ostream& out, LineReader& reader, std::string_view prompt);

// Which answers cancel a dialogue. Commands differ here and each keeps its
// own, so the variants are named for what they accept.
enum class QuitRule {
    asciiCaseless,      // "quit" in any mix of ASCII case
    lowercasedUnicode,  // "quit" once lower-cased, where the dotted capital I (U+0130) lowers to 'i' too
};

bool isQuit(std::string_view answer, QuitRule rule);

// Which answers name a position; a plus sign may lead either way.
enum class PositionRule {
    leadingDigits,  // the digits the answer starts with, the rest ignored ("2abc" is 2)
    wholeNumber,    // the whole answer is the number
};

// The position from 1 to count that the answer names, if any.
std::optional<std::size_t> chosenPosition(std::string_view answer, std::size_t count, PositionRule rule);

// A question answered with the position of one of count offers.
struct ChoiceDialogue {
    std::string question;   // printed before each answer is read
    std::size_t count = 0;  // the offers, numbered from 1
    QuitRule quit;
    PositionRule position;
    std::string cancelled;  // the error when the answer quits
    std::string retry;      // printed after an answer that names no offer
};

// Asks until an answer names an offer (its position is returned) or quits.
util::Result<std::size_t> askChoice(std::ostream& out, LineReader& reader, const ChoiceDialogue& dialogue);

}  // namespace kova
