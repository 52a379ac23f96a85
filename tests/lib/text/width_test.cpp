#include "text/width.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WidthTest, DisplayWidthOfText) {
    const struct {
        std::string text;
        std::size_t width;
    } cases[] = {
        {"", 0},
        {"net-1 \x01\x7f", 8},  // ASCII, controls included, one column each
        {"résumé", 6},          // precomposed Latin
        {"研发网络", 8},        // Han
        {"한국어", 6},          // Hangul syllables
        {"ひらがなカタカナ", 16},
        {"ＡＢ１！", 8},              // fullwidth forms
        {"\u3000", 2},                // ideographic space
        {"ｶﾀ", 2},                    // halfwidth katakana stay narrow
        {"e\u0301", 1},               // combining acute accent
        {"a\u20dd", 1},               // enclosing circle (Me)
        {"\u05e9\u05c1", 1},          // Hebrew letter and point
        {"a\u200bb\u200d\ufeff", 2},  // zero-width space, joiner, byte-order mark
        {"\u2764\ufe0f", 1},          // a variation selector adds nothing
        {"😀🚀🤖", 6},          // emoji
        {"\U00020000", 2},            // CJK extension B
        {"\xff\xfe", 2},              // invalid bytes count one each
        {"\xe4\xb8", 2},              // a cut-off Han character: two invalid bytes
        {"\ufffd", 1},                // the replacement character itself
    };
    for (const auto& c : cases) EXPECT_EQ(text::displayWidth(c.text), c.width) << c.text;
}

TEST(WidthTest, RangeEdges) {
    const struct {
        char32_t rune;
        int width;
    } cases[] = {
        {0x02FF, 1},  {0x0300, 0},  {0x036F, 0},  {0x0370, 1},  {0x10FF, 1},  {0x1100, 2},
        {0x115F, 2},  {0x1160, 1},  {0x303E, 2},  {0x303F, 1},  {0x3040, 1},  {0x3041, 2},
        {0x3099, 0},  {0x309B, 2},  {0x4DBF, 2},  {0x4DC0, 1},  {0x4E00, 2},  {0x9FFF, 2},
        {0xABFF, 1},  {0xAC00, 2},  {0xD7A3, 2},  {0xD7A4, 1},  {0xFF00, 2},  {0xFF60, 2},
        {0xFF61, 1},  {0xFFE6, 2},  {0xFFE7, 1},  {0x1F2FF, 2}, {0x1F64F, 2}, {0x1F650, 1},
        {0x3FFFD, 2}, {0x3FFFE, 1}, {0xE0100, 0}, {0xE01EF, 0}, {0xE01F0, 1}, {0x10FFFF, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::runeWidth(c.rune), c.width) << std::hex << static_cast<uint32_t>(c.rune);
}

}  // namespace
