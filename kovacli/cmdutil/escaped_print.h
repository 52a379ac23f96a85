// Printing text from outside the program (Manager replies and error texts,
// names typed on the command line) for the administrator to read. Each
// argument that is not a number is written through text::escapeControls in
// line mode, so it can neither break the line nor reach the terminal as a
// control sequence; the format string is the program's own and is written
// as it is.
//
//   printEscaped(app.out, "  Username: {}\n", info->username());
//
// Text printed over several lines keeps its line feeds through
// text::escapeControls in block mode instead.
#pragma once

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ostream>
#include <string>
#include <type_traits>

#include "text/escape.h"

namespace kova {
namespace detail {

// A char is text, not a number.
template <typename T>
inline constexpr bool kIsNumber =
    std::is_arithmetic_v<std::remove_cvref_t<T>> && !std::is_same_v<std::remove_cvref_t<T>, char>;

// What an argument is formatted as: a number stays one (so "{:.2f}" still
// applies), anything else becomes its escaped text.
template <typename T>
using Escaped = std::conditional_t<kIsNumber<T>, std::remove_cvref_t<T>, std::string>;

template <typename T>
Escaped<T> escapedArg(const T& value) {
    if constexpr (kIsNumber<T>) {
        return value;
    } else {
        return text::escapeControls(fmt::format("{}", value), text::EscapeMode::line);
    }
}

}  // namespace detail

template <typename... Args>
void printEscaped(std::ostream& out, fmt::format_string<detail::Escaped<Args>...> format,
                  const Args&... args) {
    fmt::print(out, format, detail::escapedArg(args)...);
}

// The same text as a string, for a line that is printed later.
template <typename... Args>
std::string formatEscaped(fmt::format_string<detail::Escaped<Args>...> format, const Args&... args) {
    return fmt::format(format, detail::escapedArg(args)...);
}

}  // namespace kova
