#include "text/escape.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;
using text::EscapeMode;

struct Case {
    std::string_view input;
    std::string_view want;
};

void expectEscapes(EscapeMode mode, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(text::escapeControls(c.input, mode), c.want)
            << testing::PrintToString(std::string(c.input));
    }
}

// Both modes treat everything but tab and line feed alike.
TEST(EscapeTest, ControlCharactersBecomeVisibleEscapes) {
    for (EscapeMode mode : {EscapeMode::line, EscapeMode::block}) {
        SCOPED_TRACE(mode == EscapeMode::line ? "line" : "block");
        expectEscapes(mode, {
                                {"", ""},
                                {"\x1b]0;owned\a\x1b[2J", R"(\x1b]0;owned\x07\x1b[2J)"},
                                {"a\0b"sv, R"(a\x00b)"},
                                {"\x01\x1f\x7f", R"(\x01\x1f\x7f)"},
                                {"over\rwrite", R"(over\x0dwrite)"},
                                {"\x0b\x0c", R"(\x0b\x0c)"},  // vertical tab, form feed
                                {"\xc2\x9b"
                                 "2J",
                                 R"(\u009b2J)"},                          // CSI
                                {"\xc2\x80\xc2\x9f", R"(\u0080\u009f)"},  // first and last C1 control
                                {"\x1b", R"(\x1b)"},                      // a lone ESC
                            });
    }
}

TEST(EscapeTest, PrintableTextAndInvalidBytesStayAsTheyAre) {
    for (EscapeMode mode : {EscapeMode::line, EscapeMode::block}) {
        SCOPED_TRACE(mode == EscapeMode::line ? "line" : "block");
        expectEscapes(mode, {
                                {" !~", " !~"},                        // around the C0 and DEL ranges
                                {R"(C:\x1b\path)", R"(C:\x1b\path)"},  // backslashes are not doubled
                                {"\xc2\xa0"
                                 "caf\xc3\xa9",
                                 "\xc2\xa0"
                                 "caf\xc3\xa9"},  // U+00A0, just past C1
                                {"网络名称 \xf0\x9f\x98\x80", "网络名称 \xf0\x9f\x98\x80"},
                                {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // U+FFFD itself
                                {"bad\xff\xfe", "bad\xff\xfe"},
                                {"\x9b"
                                 "2J",
                                 "\x9b"
                                 "2J"},                    // a lone C1 byte is not UTF-8
                                {"\xc0\x9b", "\xc0\x9b"},  // overlong form
                                {"\xc2"
                                 "\x1b",
                                 "\xc2"
                                 R"(\x1b)"},  // truncated sequence, then ESC
                            });
    }
}

// Characters that print nothing, or reorder the text around them, would let
// one name pass for another.
TEST(EscapeTest, InvisibleAndBidirectionalCharactersBecomeVisibleEscapes) {
    for (EscapeMode mode : {EscapeMode::line, EscapeMode::block}) {
        SCOPED_TRACE(mode == EscapeMode::line ? "line" : "block");
        expectEscapes(
            mode,
            {
                {"kova\u200badmin", R"(kova\u200badmin)"},                    // zero-width space
                {"\u200c\u200d\u200e\u200f", R"(\u200c\u200d\u200e\u200f)"},  // joiners, direction marks
                {"\u2028\u2029", R"(\u2028\u2029)"},                          // line and paragraph separators
                {"\u202a\u202b\u202c\u202d", R"(\u202a\u202b\u202c\u202d)"},  // embeddings and overrides
                {"exe.\u202etxt", R"(exe.\u202etxt)"},                        // right-to-left override
                {"\u2060\u2064", R"(\u2060\u2064)"},                          // word joiner .. invisible plus
                {"\u2066\u2067\u2068\u2069", R"(\u2066\u2067\u2068\u2069)"},  // isolates
                {"\u206a\u206d\u206f", R"(\u206a\u206d\u206f)"},              // deprecated format characters
                {"\ufeffid", R"(\ufeffid)"},                                  // byte-order mark
                {"\u202e\x1b\r", R"(\u202e\x1b\x0d)"},                        // mixed with C0 controls
            });
        // The neighbours of each range are visible and stay.
        expectEscapes(mode, {
                                {"\u200a\u2010", "\u200a\u2010"},  // hair space, hyphen
                                {"\u2027\u202f", "\u2027\u202f"},  // hyphenation point, narrow no-break space
                                {"\u205f\u2065", "\u205f\u2065"},  // medium mathematical space, U+2065
                                {"\u2070", "\u2070"},              // superscript zero
                                {"\ufefe\uff01", "\ufefe\uff01"},
                            });
    }
}

TEST(EscapeTest, OnlyBlocksKeepTabsAndLineFeeds) {
    expectEscapes(EscapeMode::line, {{"a\tb\nc\r\n", R"(a\x09b\x0ac\x0d\x0a)"}});
    expectEscapes(EscapeMode::block, {{"a\tb\nc\r\n", "a\tb\nc\\x0d\n"}});
}

}  // namespace
