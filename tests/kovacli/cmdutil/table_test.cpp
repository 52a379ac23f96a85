/*
 * Checks the text table writer. Rows are held until flush, then each column is padded to its
 * widest cell in display columns, with two spaces between columns and a dashed underline under the
 * header. Wide characters count two columns, and control characters are shown as \xNN escapes and
 * counted at that width. The row-end and table-style options change how the last field and the
 * column widths come out. listCell joins a list into a single cell.
 */
#include "cmdutil/table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(TableTest, HeaderUnderlineAndRowsEndingWithNewline) {
    std::ostringstream out;
    kova::Table table(out);
    table.header({"NAME", "EXPIRE TIME", "MFA"});
    // 网络 is two wide characters, four columns, the same as NAME, so the column is 4 wide plus the
    // 2-space gap and bob gets three spaces of padding.
    table.row("网络", uint64_t{42}, true);
    // By default the last column is not padded, so true and false end their lines with no trailing
    // spaces.
    table.row("bob", 0, false);
    EXPECT_EQ(out.str(), "") << "nothing before flush";
    table.flush();
    EXPECT_EQ(out.str(),
              "NAME  EXPIRE TIME  MFA\n"
              "----  -----------  ---\n"
              "网络  42           true\n"
              "bob   0            false\n");
}

TEST(TableTest, TrailingTabRowsPadTheirLastField) {
    std::ostringstream out;
    kova::Table table(out, kova::kListTable, kova::RowEnd::tab);
    table.header({"ID", "USERS"});
    table.row("g1", "[alice bob]");
    table.flush();
    // With RowEnd::tab the last field is padded like the others: [alice bob] is 11 wide, the
    // column's widest, so two spaces still follow it.
    EXPECT_EQ(out.str(),
              "ID  USERS\n"
              "--  -----\n"
              "g1  [alice bob]  \n");
}

// A tab or line feed in a value would split its cell or row; every control
// character is shown escaped and counts by its escape's width. Bytes that
// are not UTF-8 still count one each.
TEST(TableTest, CellsShowControlCharactersAsEscapes) {
    std::ostringstream out;
    kova::Table table(out);
    table.header({"NAME", "GROUP", "N"});
    table.row("a\tb", "new\nline", 1);
    table.row("\x1b[2J\r", "bad\x80", 2);
    table.flush();
    // a\x09b is 6 columns and \x1b[2J\x0d is 11, so NAME is 11 wide plus the gap. bad\x80 counts
    // its stray byte as one, making 4 columns, and is padded to 13.
    EXPECT_EQ(out.str(),
              "NAME         GROUP        N\n"
              "----         -----        -\n"
              "a\\x09b       new\\x0aline  1\n"
              "\\x1b[2J\\x0d  bad\x80         2\n");
}

TEST(TableTest, HeaderDashesAreAsWideAsTheWordShows) {
    std::ostringstream out;
    kova::Table table(out);
    table.header({"名前", "É"});
    table.flush();
    EXPECT_EQ(out.str(), "名前  É\n----  -\n");
}

TEST(TableTest, TrendStyleAndLiteralHeaderLines) {
    std::ostringstream out;
    kova::Table table(out, kova::kTrendTable);
    table.headerLine({"USERNAME", "EVENT NUM"});
    table.headerLine({"--------", "----------"});
    table.row("2024-01-01", 5);
    table.flush();
    // headerLine writes the given words as a row with no dashes of its own. In this style the
    // first column comes out 20 wide, though its widest cell is 10.
    EXPECT_EQ(out.str(),
              "USERNAME            EVENT NUM\n"
              "--------            ----------\n"
              "2024-01-01          5\n");
}

TEST(TableTest, ListCells) {
    using kova::ListForm;
    using Items = std::vector<std::string>;
    struct Case {
        Items items;
        ListForm form;
        const char* none;
        const char* want;
    };
    // commas joins with no spaces, while brackets wraps the items in [] with single spaces. Only
    // an empty list gives the none text; a list holding one empty string gives an empty cell.
    const Case cases[] = {
        {{"a", "b"}, ListForm::commas, "N/A", "a,b"}, {{"a", "b"}, ListForm::brackets, "N/A", "[a b]"},
        {{""}, ListForm::commas, "N/A", ""},          {{}, ListForm::commas, "N/A", "N/A"},
        {{}, ListForm::brackets, "N/A", "N/A"},       {{}, ListForm::commas, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kova::listCell(c.items, c.form, c.none), c.want) << testing::PrintToString(c.items);
    }
}

}  // namespace
