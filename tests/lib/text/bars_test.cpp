#include "text/bars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace text {
namespace {

TEST(BarTest, DrawsEighthsOfAColumnScaledToTheLargestValue) {
    const struct {
        double value, max;
        int width;
        std::string want;
    } cases[] = {
        {8, 8, 4, "████"},
        {4, 8, 4, "██"},
        {1, 8, 4, "▌"},  // half a column
        {3, 8, 4, "█▌"},
        {1, 64, 1, "▏"},   // one eighth
        {1, 1e9, 4, "▏"},  // too small to see still shows
        {7, 8, 1, "▉"},    // seven eighths
        {0, 8, 4, ""},
        {0, 0, 4, ""},  // an all-zero series
        {5, 0, 4, ""},
        {9, 8, 4, "████"},         // never past the width
        {1e300, 1e300, 3, "███"},  // very large values
        {-1, 8, 4, ""},
        {std::nan(""), 8, 4, ""},
        {std::numeric_limits<double>::infinity(), 8, 4, ""},
        {8, 8, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bar(c.value, c.max, c.width), c.want) << c.value << " of " << c.max << " in " << c.width;
    }
}

TEST(SparklineTest, OneLevelPerValueScaledToTheLargest) {
    const struct {
        std::vector<double> values;
        int width;
        std::string want;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 80, "▁▂▃▄▅▆▇█"},
        {{0, 0, 0}, 80, "▁▁▁"},
        {{42}, 80, "█"},
        {{}, 80, ""},
        {{1, 9, 0, 0, 3, 7}, 3, "█▁▆"},  // runs of two, each at its largest
        {{1, 2, 3}, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sparkline(c.values, c.width), c.want) << c.values.size() << " values in " << c.width;
    }
}

}  // namespace
}  // namespace text
