#include "cmdutil/bulk/row_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The row lists of a summary: runs of consecutive rows, at most kMaxRuns of
// them, then a count of the rest, however many rows there are.
TEST(RowNumbersTest, CompactAndBounded) {
    struct Case {
        std::vector<std::size_t> rows;
        std::string want;
    };
    std::vector<std::size_t> manyRuns;
    for (std::size_t row = 1; row <= 30; row += 2) manyRuns.push_back(row);
    std::vector<std::size_t> oneLongRun;
    for (std::size_t row = 5; row <= 100'000; ++row) oneLongRun.push_back(row);
    const Case cases[] = {
        {{4}, "row 4"},
        {{4, 5}, "rows 4-5"},
        {{2, 4, 5, 6, 9}, "rows 2, 4-6, 9"},
        {oneLongRun, "rows 5-100000"},
        // The eleventh run and the rows after it are only counted, even
        // where one follows the last run kept.
        {manyRuns, "rows 1, 3, 5, 7, 9, 11, 13, 15, 17, 19 and 5 more"},
        {{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20, 21, 23},
         "rows 1, 3, 5, 7, 9, 11, 13, 15, 17, 19-21 and 1 more"},
        {{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 22}, "rows 1, 3, 5, 7, 9, 11, 13, 15, 17, 19 and 2 more"},
    };
    for (const Case& c : cases) {
        kova::RowNumbers numbers;
        for (std::size_t row : c.rows) numbers.add(row);
        EXPECT_EQ(numbers.text(), c.want);
        EXPECT_EQ(numbers.count(), c.rows.size());
    }
}

}  // namespace
