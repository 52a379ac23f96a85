#include "cmdutil/paging.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(PagingTest, FlagsDefaultAndParse) {
    kova::PageFlags flags{7, 7};
    cli::Command root("kovacli", "");
    auto& list = root.addCommand(std::make_unique<cli::Command>("list", "List things"));
    list.run = [](cli::Command&, const cli::Args&) { return util::Status(); };
    kova::addPageFlags(list, flags);
    EXPECT_EQ(flags.page, 1u);
    EXPECT_EQ(flags.pageSize, 50u);

    std::ostringstream out;
    ASSERT_TRUE(cli::execute(root, {"list", "--page", "3", "--page-size", "20"}, out).ok());
    EXPECT_EQ(flags.page, 3u);
    EXPECT_EQ(flags.pageSize, 20u);
}

TEST(PagingTest, PreRunRefusesZeroPageFirst) {
    struct Case {
        kova::PageFlags flags;
        const char* want;  // empty: accepted
    };
    const Case cases[] = {
        {{1, 1}, ""},
        {{kMax, kMax}, ""},
        {{0, 50}, "page number must be >= 1, got 0"},
        {{1, 0}, "page size must be >= 1, got 0"},
        {{0, 0}, "page number must be >= 1, got 0"},
    };
    for (const Case& c : cases) {
        const util::Status status = kova::checkPageFlags(c.flags);
        EXPECT_EQ(status.ok() ? "" : status.error().message(), c.want);
    }
}

TEST(PagingTest, PageCountRoundsUpWithoutOverflow) {
    struct Case {
        uint64_t total, pageSize, want;
    };
    const Case cases[] = {
        {0, 50, 0},          {1, 50, 1},    {50, 50, 1},        {51, 50, 2},
        {120, 50, 3},        {kMax, 1, kMax}, {kMax, kMax, 1}, {5, kMax, 1},
        {kMax, 2, kMax / 2 + 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kova::pageCount(c.total, c.pageSize), c.want) << c.total << " / " << c.pageSize;
    }
}

TEST(PagingTest, RangeCheckAfterTheCall) {
    const kova::PageWords users{"users", "Filtered users"};
    const kova::PageWords networks{"", "Total networks"};  // no "none found" refusal
    struct Case {
        kova::PageFlags flags;
        uint64_t total;
        kova::PageWords words;
        uint64_t wantPages;
        const char* wantError;  // empty: accepted
    };
    const Case cases[] = {
        {{3, 50}, 120, users, 3, ""},
        {{4, 50}, 120, users,
         0, "page number 4 is out of range. Total pages: 3 (Filtered users: 120, Page size: 50)"},
        {{1, 50}, 0, users, 0, ""},
        {{2, 50}, 0, users, 0, "page number 2 is out of range. No users found"},
        {{7, 50}, 0, networks, 0, ""},
        {{2, 10}, 5, networks,
         0, "page number 2 is out of range. Total pages: 1 (Total networks: 5, Page size: 10)"},
    };
    for (const Case& c : cases) {
        const auto pages = kova::checkPageRange(c.flags, c.total, c.words);
        if (*c.wantError == '\0') {
            ASSERT_TRUE(pages.ok()) << pages.error().message();
            EXPECT_EQ(*pages, c.wantPages);
        } else {
            ASSERT_FALSE(pages.ok());
            EXPECT_EQ(pages.error().message(), c.wantError);
        }
    }
}

TEST(PagingTest, PageLine) {
    std::ostringstream out;
    kova::printPageLine(out, 1, 0, 50);
    EXPECT_EQ(out.str(), "\nPage 1 of 0 (Page Size: 50)\n");
}

}  // namespace
