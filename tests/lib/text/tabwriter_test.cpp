/*
 * Table tests for text::TabWriter: each Case pairs writer settings and input with the exact
 * expected output. render builds a writer over a string stream, writes the input, flushes and
 * returns the text. The first test renders every case twice, once in a single write and once with
 * one byte per write, and both results must match. The second test checks that nothing reaches the
 * stream before flush and that each flush starts column widths afresh.
 */
#include "text/tabwriter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Fields are passed to the TabWriter constructor in this order: minimum cell width, tab width,
// padding and pad character.
struct Settings {
    int minWidth;
    int tabWidth;
    int padding;
    char padChar;
};
// Worked from the first case: the first column's widest cell is "xxxx", and 4 columns plus padding
// 2 gives 6, so "a" is followed by 5 spaces.
constexpr Settings kList{0, 0, 2, ' '};
// With padding 4 and a minimum of 20, "DATE" (4+4=8) is raised to 20. A 20-character stamp gives
// 24 and so widens the column past the minimum.
constexpr Settings kTrend{20, 8, 4, ' '};

struct Case {
    const char* name;
    Settings settings;
    std::string input;
    std::string want;
};

// Widths count display columns, not bytes. In the fullwidth case "研发网络" is 8 columns, so that
// column is 10 wide: "ＡＢ" (4) gets 6 spaces, and e with its combining accent and zero-width joiner
// (1) gets 9. In the tab-padding case "abcdefghij" is 10 plus padding 1, rounded up to the tab
// stop at 16, so "a" needs two tabs to reach it and the long cell needs one.
const Case kCases[] = {
    {"columns take the widest cell plus padding", kList, "a\tbb\tccc\nxxxx\ty\tz\n",
     "a     bb  ccc\nxxxx  y   z\n"},
    {"trailing tab makes the last field a padded cell", kList, "NAME\tUSERS\n----\t-----\ng1\t[a b]\t\n",
     "NAME  USERS\n----  -----\ng1    [a b]  \n"},
    {"line without cells ends the block", kList, "a\tb\nlonger\tc\nx\nd\te\n",
     "a       b\nlonger  c\nx\nd  e\n"},
    {"line with fewer cells splits only the later columns", kList, "a\tlong\tc\naa\tbbbb\nx\ty\tz\n",
     "a   long  c\naa  bbbb\nx   y  z\n"},
    {"Han characters take two columns, accented ones one", kList, "网络\tA\nnet\tB\nrésumé\tC\n",
     "网络    A\nnet     B\nrésumé  C\n"},
    {"fullwidth forms take two columns, combining and zero-width characters none", kList,
     "ＡＢ\t1\ne\u0301\u200d\t2\n研发网络\t3\n",
     "ＡＢ" + std::string(6, ' ') + "1\ne\u0301\u200d" + std::string(9, ' ') + "2\n研发网络  3\n"},
    {"trend settings: minimum width 20, padding 4", kTrend, "DATE\tVALUE\n----\t-----\n2024-01-01\t5\n",
     "DATE                VALUE\n----                -----\n2024-01-01          5\n"},
    {"trend settings: a long cell widens past the minimum", kTrend, "DATE\tVALUE\n2024-01-01T00:00:00Z\t5\n",
     "DATE                    VALUE\n2024-01-01T00:00:00Z    5\n"},
    {"list settings on the same table", kList, "DATE\tVALUE\n----\t-----\n2024-01-01\t5\n",
     "DATE        VALUE\n----        -----\n2024-01-01  5\n"},
    {"text after the last tab is written as it is", kList, "a\tb c\td  e\nlong\tx\n",
     "a     b c  d  e\nlong  x\n"},
    {"unterminated last line has no line break", kList, "x\ty", "x  y"},
    {"invalid bytes count one each", kList, "\x80\x80\tz\n\xe4\xb8\tw\nabc\tv\n",
     "\x80\x80   z\n\xe4\xb8   w\nabc  v\n"},
    {"empty cells still take the padding", kList, "\t\tx\n", "    x\n"},
    {"vertical tab ends a cell like a tab", kList, "ab\vc\nd\te\n", "ab  c\nd   e\n"},
    {"form feed ends a section and is written as a line break", kList, "a\tb\fcc\td\n", "a  b\ncc  d\n"},
    {"text between 0xFF bytes is one piece of no escape width", kList,
     "\xff"
     "a\tb\xff\tc\nxx\ty\n",
     "\xff"
     "a\tb\xff  c\nxx   y\n"},
    {"tab padding rounds columns to tab stops", Settings{0, 8, 1, '\t'}, "a\tb\nabcdefghij\tc\n",
     "a\t\tb\nabcdefghij\tc\n"},
    {"tab padding with tab width 0 pads nothing", Settings{0, 0, 2, '\t'}, "ab\tc\n", "abc\n"},
};

// In byteByByte mode the writer gets one-byte string views over the loop's local char, and each
// view is used only within its own write call.
std::string render(const Settings& s, const std::string& input, bool byteByByte) {
    std::ostringstream out;
    text::TabWriter writer(out, s.minWidth, s.tabWidth, s.padding, s.padChar);
    if (byteByByte) {
        for (char ch : input) writer.write(std::string_view(&ch, 1));
    } else {
        writer.write(input);
    }
    // Without this flush the stream would still be empty, as the second test shows.
    writer.flush();
    return out.str();
}

TEST(TabWriterTest, FormatsLikeGoTabwriter) {
    for (const Case& c : kCases) {
        EXPECT_EQ(render(c.settings, c.input, false), c.want) << c.name;
        // Cells, characters and escapes may arrive split over many writes.
        EXPECT_EQ(render(c.settings, c.input, true), c.want) << c.name << " (byte by byte)";
    }
}

TEST(TabWriterTest, OutputWaitsForFlushAndWriterIsReusable) {
    std::ostringstream out;
    text::TabWriter writer(out, 0, 0, 2, ' ');
    writer.write("a\tb\n");
    writer.write("ccc\td\n");
    EXPECT_EQ(out.str(), "");
    writer.flush();
    // "ccc" is the widest first cell: 3 plus padding 2 gives 5, so "a" gets 4 spaces and "ccc"
    // gets 2.
    EXPECT_EQ(out.str(), "a    b\nccc  d\n");

    // A flush starts a new table: earlier widths no longer count.
    writer.write("e\tf\n");
    writer.flush();
    EXPECT_EQ(out.str(), "a    b\nccc  d\ne  f\n");
}

}  // namespace
