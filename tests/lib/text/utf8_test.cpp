#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(Utf8Test, RuneCountCountsEachInvalidByteOnce) {
    struct Case {
        std::string_view input;
        std::size_t want;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"café", 4},
        {"网络名称", 4},
        {"\xf0\x9f\x98\x80", 1},  // four-byte sequence
        {"\xff", 1},              // never a valid byte
        {"\x80\x80", 2},          // stray continuation bytes
        {"\xe4\xb8", 2},          // truncated three-byte sequence
        {"\xe4\xb8"
         "a",
         3},                      // truncated, then ASCII
        {"\xc0\x80", 2},          // overlong form of NUL
        {"\xed\xa0\x80", 3},      // UTF-16 surrogate
        {"\xf4\x90\x80\x80", 4},  // above U+10FFFF
        {"a\xe2\x82\xac"
         "b",
         3},  // euro sign between letters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::runeCount(c.input), c.want) << testing::PrintToString(std::string(c.input));
    }
}

TEST(Utf8Test, DecodeLastRuneFindsTheFinalCharacter) {
    EXPECT_EQ(text::decodeLastRune("a\xe2\x82\xac").rune, U'\u20AC');
    EXPECT_EQ(text::decodeLastRune("a\xe2\x82\xac").size, 3u);
    EXPECT_EQ(text::decodeLastRune("a\x82\xac").rune, text::kRuneError);
    EXPECT_EQ(text::decodeLastRune("a\x82\xac").size, 1u);
    EXPECT_EQ(text::decodeLastRune("").size, 0u);
}

TEST(Utf8Test, EncodeRuneWritesShortestFormsAndDecodesBack) {
    const struct {
        char32_t rune;
        std::string_view want;
    } cases[] = {
        {U'a', "a"},
        {U'\u00e9', "\xc3\xa9"},
        {U'\u2588', "\xe2\x96\x88"},
        {U'\U0001F600', "\xf0\x9f\x98\x80"},
        {0xD800, "\xef\xbf\xbd"},    // a surrogate becomes U+FFFD
        {0x110000, "\xef\xbf\xbd"},  // past U+10FFFF too
    };
    for (const auto& c : cases) {
        const std::string encoded = text::encodeRune(c.rune);
        EXPECT_EQ(encoded, c.want) << static_cast<uint32_t>(c.rune);
        EXPECT_EQ(text::decodeRune(encoded).size, encoded.size());
    }
}

TEST(Utf8Test, TrimSpaceRemovesSurroundingWhiteSpaceOnly) {
    struct Case {
        std::string_view input;
        std::string_view want;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  two words \r\n", "two words"},
        {"\v\fx\v\f", "x"},
        {"\xc2\x85"
         "x\xc2\xa0",
         "x"},  // NEL and no-break space
        {"\xe3\x80\x80"
         "名前\xe2\x80\x83",
         "名前"},  // ideographic and em space
        {"\xe2\x80\x8b"
         "x",
         "\xe2\x80\x8b"
         "x"},               // zero-width space is not white space
        {" \xff ", "\xff"},  // an invalid byte stops trimming
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::trimSpace(c.input), c.want) << testing::PrintToString(std::string(c.input));
    }
}

TEST(Utf8Test, IsValidUtf8TakesShortestFormsOnly) {
    struct Case {
        std::string_view input;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"名前 \xf0\x9f\x94\x91", true},
        {"\xef\xbf\xbd", true},  // U+FFFD written out is text
        {"\xff", false},
        {"ab\xc3", false},            // cut short
        {"\xc0\xaf", false},          // overlong '/'
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::isValidUtf8(c.input), c.valid) << testing::PrintToString(std::string(c.input));
    }
}

}  // namespace
