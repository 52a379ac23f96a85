// Text from outside the program (a server's replies and error texts, file
// contents, names a user typed) made safe to show on a terminal: a control
// character in it could move the cursor, retitle the window or clear the
// screen, and an invisible or bidirectional one could make a name show as
// another (Trojan Source), so every one is written as a visible escape
// instead.
//
// C0 controls (U+0000-U+001F) and DEL become "\x1b": a backslash, 'x' and two
// lower-case hex digits, the same form for tab ("\x09"), line feed ("\x0a")
// and carriage return ("\x0d"). C1 controls (U+0080-U+009F, UTF-8 C2 80 to
// C2 9F) become "\u009b", a backslash, 'u' and four lower-case hex digits; so
// do the zero-width and invisible format characters (U+200B-U+200F,
// U+2060-U+2064, U+FEFF), the bidirectional embeddings, overrides and
// isolates (U+202A-U+202E, U+2066-U+2069), the deprecated format characters
// (U+206A-U+206F) and the line and paragraph separators (U+2028, U+2029), in
// both modes. Everything else is copied as it is: printable text of any
// script, backslashes, and bytes that are not valid UTF-8 (a lone 0x9b byte
// is not a C1 control in UTF-8 and is left to the terminal's decoder).
//
// An escape is ASCII, one column per byte: text is measured for alignment
// after it is escaped.
#pragma once

#include <string>
#include <string_view>

namespace text {

enum class EscapeMode {
    // Every control character: for a table cell or a one-line field, where a
    // tab or line feed would break the layout.
    line,
    // Line feeds and tabs stay: free text that is printed over several lines.
    block,
};

std::string escapeControls(std::string_view text, EscapeMode mode);

// Whether escapeControls escapes a character beyond ASCII (C1 or invisible):
// it does so in both modes.
bool isEscapedBeyondAscii(char32_t rune);

}  // namespace text
