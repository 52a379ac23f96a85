/*
 * Reads answers one line at a time from a stream, byte by byte with a length cap, and builds
 * dialogues on top of that. ask prints a prompt and reads one trimmed line through a LineReader.
 * askChoice repeats ask until the answer quits or names a valid position. Read failures pass
 * upward, and ask prefixes them with "error reading input". HiddenTyping turns echo off only for
 * the process's standard input when it is a terminal.
 */
#include "cmdutil/prompt.h"

#include <fmt/ostream.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <iostream>

#include "text/utf8.h"

namespace kova {

HiddenTyping::HiddenTyping(std::istream& in) {
    // Both conditions are needed: any other stream, or a piped standard input, leaves hidden_
    // empty, so atTerminal is false.
    if (&in == &std::cin && util::isTerminal(STDIN_FILENO)) hidden_.emplace(STDIN_FILENO);
}

util::Result<InputLine> readInputLine(std::istream& in) {
    InputLine line;
    for (;;) {
        const auto c = in.get();
        // bad() is tested before the general failure test, so a real I/O error is not mistaken for
        // end of input.
        if (in.bad()) return util::Error("input/output error");
        if (!in) {
            line.ended = true;
            return line;
        }
        if (c == '\n') return line;
        // The cap is tested before appending. A line of exactly kMaxInputLine bytes followed by
        // '\n' is accepted. One more byte sets tooLong, and that extra byte has already been
        // consumed.
        if (line.text.size() == kMaxInputLine) {
            line.tooLong = true;
            return line;
        }
        line.text += static_cast<char>(c);
    }
}

util::Result<std::string> LineReader::readLine() {
    auto line = readInputLine(in_);
    if (!line.ok()) return line.error();
    // tooLong is tested before ended, so an over-long last line without a line feed reports its
    // length.
    if (line->tooLong) return util::errorf("line longer than {}", kMaxInputLineText);
    if (line->ended) return util::Error("EOF");
    return std::string(text::trimSpace(line->text));
}

util::Result<std::string> ask(std::ostream& out, LineReader& reader, std::string_view prompt) {
    fmt::print(out, "{}", prompt);
    out.flush();
    auto answer = reader.readLine();
    if (!answer.ok()) return util::errorf("error reading input: {}", answer.error());
    return answer;
}

// Under lowercasedUnicode only U+0130 is mapped to 'i'. Every other rune's bytes go through
// std::tolower one at a time. "QUIT" becomes "quit" under either rule.
bool isQuit(std::string_view answer, QuitRule rule) {
    std::string lowered;
    while (!answer.empty()) {
        const text::DecodedRune rune = text::decodeRune(answer);
        if (rule == QuitRule::lowercasedUnicode && rune.rune == U'\u0130') {
            lowered += 'i';
        } else {
            for (unsigned char c : answer.substr(0, rune.size)) lowered += static_cast<char>(std::tolower(c));
        }
        answer.remove_prefix(rune.size);
    }
    return lowered == "quit";
}

std::optional<std::size_t> chosenPosition(std::string_view answer, std::size_t count, PositionRule rule) {
    // from_chars takes no plus sign; a minus sign names no position either
    // way, and an unsigned from_chars refuses it.
    if (!answer.empty() && answer.front() == '+') answer.remove_prefix(1);
    std::uint64_t position = 0;
    const auto [end, ec] = std::from_chars(answer.data(), answer.data() + answer.size(), position);
    if (ec != std::errc()) return std::nullopt;
    // With leadingDigits, "2abc" stops parsing at 'a' and gives 2; wholeNumber refuses it. An
    // empty answer, a lone "+", or an out-of-range number fails from_chars.
    if (rule == PositionRule::wholeNumber && end != answer.data() + answer.size()) return std::nullopt;
    // 0 and anything above count are refused, so a count of 0 refuses every answer.
    if (position < 1 || position > count) return std::nullopt;
    return static_cast<std::size_t>(position);
}

util::Result<std::size_t> askChoice(std::ostream& out, LineReader& reader, const ChoiceDialogue& dialogue) {
    for (;;) {
        auto answer = ask(out, reader, dialogue.question);
        if (!answer.ok()) return answer.error();
        // Quitting is tested before the position. Only success, a quit or a read error ends the
        // loop; any other answer prints retry and asks again.
        if (isQuit(*answer, dialogue.quit)) return util::Error(dialogue.cancelled);
        if (auto position = chosenPosition(*answer, dialogue.count, dialogue.position)) return *position;
        fmt::print(out, "{}", dialogue.retry);
    }
}

}  // namespace kova
