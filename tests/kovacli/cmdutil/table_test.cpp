#include "cmdutil/table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(TableTest, HeaderUnderlineAndRowsEndingWithNewline) {
    std::ostringstream out;
    kova::Table table(out);
    table.header({"NAME", "EXPIRE TIME", "MFA"});
    table.row("网络", uint64_t{42}, true);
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
    EXPECT_EQ(out.str(),
              "ID  USERS\n"
              "--  -----\n"
              "g1  [alice bob]  \n");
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
    EXPECT_EQ(out.str(),
              "USERNAME            EVENT NUM\n"
              "--------            ----------\n"
              "2024-01-01          5\n");
}

}  // namespace
