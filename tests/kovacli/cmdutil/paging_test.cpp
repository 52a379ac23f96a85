/*
 * Tests the helpers for paged listings. It covers the --page, --page-size and --all flags and
 * their checks, page counts, and the range check made once the Manager's total is known. It also
 * covers fetchAllPages walking every page and merging them, the ReceivedItems set that tells new
 * items from repeats, and the page line. Most tests are tables of cases. Flag tests run a
 * throwaway "list" command through cli::execute so flags are parsed and checked as on a command
 * line, and walkPages scripts a Manager with Answers and records what fetchAllPages asked for and
 * wrote.
 */
#include "cmdutil/paging.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// kMax probes that counts and checks do not overflow at the top of uint64_t.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

using Networks = kova::pb::Network::List;
using NetworksRequest = kova::pb::Network::ListRequest;

TEST(PagingTest, FlagsDefaultAndParse) {
    // Starting from 7 shows that addPageFlags writes the defaults, page 1 and size 50, into the
    // fields before any parsing.
    kova::PageFlags flags{7, 7};
    cli::Command root("kovacli", "");
    auto& list = root.addCommand(std::make_unique<cli::Command>("list", "List things"));
    // The run body does nothing, so only flag parsing and checks matter.
    list.run = [](cli::Command&, const cli::Args&) { return util::Status(); };
    kova::addPageFlags(list, flags);
    EXPECT_EQ(flags.page, 1u);
    EXPECT_EQ(flags.pageSize, 50u);

    std::ostringstream out;
    // Parsing writes straight into the same flags struct the command was built with.
    ASSERT_TRUE(cli::execute(root, {"list", "--page", "3", "--page-size", "20"}, out).ok());
    EXPECT_EQ(flags.page, 3u);
    EXPECT_EQ(flags.pageSize, 20u);
}

TEST(PagingTest, PreRunRefusesZeroPageFirst) {
    struct Case {
        kova::PageFlags flags;
        const char* want;  // empty: accepted
    };
    // When both values are zero, the page is reported before the size. kMax passes for both, so
    // this check sets no upper bound.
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
    // pageCount is the ceiling of total / pageSize, and a zero total gives 0 pages. For {kMax, 2},
    // kMax is odd, so kMax / 2 full pages leave one item for a last page, giving kMax / 2 + 1.
    // Adding pageSize - 1 before dividing would wrap here.
    const Case cases[] = {
        {0, 50, 0},      {1, 50, 1},   {50, 50, 1},
        {51, 50, 2},     {120, 50, 3}, {kMax, 1, kMax},
        {kMax, kMax, 1}, {5, kMax, 1}, {kMax, 2, kMax / 2 + 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kova::pageCount(c.total, c.pageSize), c.want) << c.total << " / " << c.pageSize;
    }
}

TEST(PagingTest, RangeCheckAfterTheCall) {
    // The first word names what is missing in the "No ... found" refusal; the second labels the
    // total in the out-of-range message.
    const kova::PageWords users{"users", "Filtered users"};
    const kova::PageWords networks{"", "Total networks"};  // no "none found" refusal
    struct Case {
        kova::PageFlags flags;
        uint64_t total;
        kova::PageWords words;
        uint64_t wantPages;
        const char* wantError;  // empty: accepted
    };
    // For page 4 with 120 items at 50 a page, the count rounds up to 3 pages, so page 4 is refused
    // and the counts are quoted. With total 0, page 1 passes with 0 pages. A later page is refused
    // with "No users found" only when the first word is set, so networks accept page 7 of nothing.
    const Case cases[] = {
        {{3, 50}, 120, users, 3, ""},
        {{4, 50},
         120,
         users,
         0,
         "page number 4 is out of range. Total pages: 3 (Filtered users: 120, Page size: 50)"},
        {{1, 50}, 0, users, 0, ""},
        {{2, 50}, 0, users, 0, "page number 2 is out of range. No users found"},
        {{7, 50}, 0, networks, 0, ""},
        {{2, 10},
         5,
         networks,
         0,
         "page number 2 is out of range. Total pages: 1 (Total networks: 5, Page size: 10)"},
    };
    for (const Case& c : cases) {
        // On success the result carries the page count.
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

TEST(PagingTest, AllSetsItsPageSizeAndRefusesPage) {
    struct Case {
        std::vector<std::string> args;
        uint64_t wantPageSize;
        const char* wantError;  // empty: accepted
    };
    // --all without --page-size sets the size to 500, an explicit --page-size keeps its value even
    // beside --all, and a bare list keeps 50. Any --page beside --all is refused in either order,
    // even page 1 or 0, so the refusal depends on the flag being given rather than its value.
    const Case cases[] = {
        {{"list", "--all"}, 500, ""},
        {{"list", "--all", "--page-size", "20"}, 20, ""},
        {{"list", "--page-size", "20"}, 20, ""},
        {{"list"}, 50, ""},
        {{"list", "--all", "--page", "1"}, 0, "--all and --page cannot be used together"},
        {{"list", "--page", "0", "--all"}, 0, "--all and --page cannot be used together"},
        {{"list", "--all", "--page-size", "0"}, 0, "page size must be >= 1, got 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
        // Fresh flags, command and stream per case, so no parsed value carries into the next.
        kova::PageFlags flags;
        cli::Command root("kovacli", "");
        auto& list = root.addCommand(std::make_unique<cli::Command>("list", "List things"));
        bool ran = false;
        list.run = [&ran](cli::Command&, const cli::Args&) {
            ran = true;
            return util::Status();
        };
        kova::addPageFlags(list, flags);
        std::ostringstream out;
        const util::Status status = cli::execute(root, c.args, out);
        EXPECT_EQ(status.ok() ? "" : status.error().message(), c.wantError);
        // The run body must run exactly when the checks pass, so every refusal happens before it.
        EXPECT_EQ(ran, status.ok());
        if (status.ok()) EXPECT_EQ(flags.pageSize, c.wantPageSize);
    }
}

// One answer of a scripted Manager: the reply's total and how many items it
// carries, or a failure. Items are n1, n2, ... in the order made, unless
// first names the number to start from again.
struct Answer {
    // Entries the reply's total field claims, which may disagree with the items actually sent.
    uint64_t total;
    int items;      // -1: the call fails
    int first = 0;  // 0: the items after the last one made
};

// What fetchAllPages did against answers (the last one repeats): the pages
// it asked for, its result and what it wrote on a terminal.
struct Walk {
    // Page numbers in the order they were requested.
    std::vector<uint64_t> pages;
    std::string result;  // "total T page P size S: <ids>" or the error
    // Everything fetchAllPages wrote to the progress stream, control sequences included.
    std::string progress;
};

// Request k gets answers[k-1], or the last answer once the list runs out. made is the highest item
// number produced so far, so items continue from n(made+1) unless an Answer restarts them. For
// example, {{6, 2, 1}} gives n1 n2 for page 1 and n1 n2 again for page 2.
Walk walkPages(const std::vector<Answer>& answers, uint64_t pageSize) {
    Walk walk;
    int made = 0;
    const auto callPage = [&](const NetworksRequest& request) -> util::Result<Networks> {
        EXPECT_EQ(request.filter_name(), "lab");  // every page keeps the filters
        EXPECT_EQ(request.page_size(), pageSize);
        walk.pages.push_back(request.page());
        // Clamping the index makes the last answer repeat for every later page.
        const Answer& answer = answers[std::min(walk.pages.size(), answers.size()) - 1];
        if (answer.items < 0) return util::Error("failed to get network list: db down");
        Networks reply;
        reply.set_total(answer.total);
        reply.set_page(request.page());
        reply.set_page_size(pageSize);
        // A nonzero first restarts numbering, producing items an earlier page already returned.
        const int first = answer.first != 0 ? answer.first : made + 1;
        for (int i = 0; i < answer.items; ++i) reply.add_networks()->set_id(fmt::format("n{}", first + i));
        // max keeps made from falling back when a page restarts at a lower number.
        made = std::max(made, first + answer.items - 1);
        return reply;
    };
    NetworksRequest request;
    request.set_filter_name("lab");
    request.set_page(9);  // the walk starts from page 1 whatever the request says
    std::ostringstream progress;
    auto merged =
        kova::fetchAllPages(request, pageSize, callPage, &Networks::mutable_networks, progress, true);
    walk.progress = progress.str();
    if (!merged.ok()) {
        walk.result = merged.error().message();
        return walk;
    }
    std::vector<std::string> ids;
    // Ids are joined in merged order, so the result shows both which items were kept and in what
    // order.
    for (const auto& network : merged->networks()) ids.push_back(network.id());
    walk.result = fmt::format("total {} page {} size {}: {}", merged->total(), merged->page(),
                              merged->page_size(), fmt::join(ids, " "));
    return walk;
}

TEST(PagingTest, AllPagesWalkUntilTheListingEnds) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        std::vector<uint64_t> wantPages;
        const char* wantResult;
        const char* wantProgress;
    };
    // Page size is 2, so two items make a full page. The walk stops when the fetched count reaches
    // the first page's total, or on a short, empty or wholly repeated page. Before each further
    // page, progress shows "fetched N of T", overwritten in place with \r and ESC [K, and a
    // multi-page walk ends by clearing the line. A total of 0 drops "of T" and walks until a short
    // or repeated page.
    const Case cases[] = {
        {"three pages",
         {{5, 2}, {5, 2}, {5, 1}},
         {1, 2, 3},
         "total 5 page 1 size 2: n1 n2 n3 n4 n5",
         "\rfetched 2 of 5\x1b[K\rfetched 4 of 5\x1b[K\r\x1b[K"},
        {"one page, no progress", {{2, 2}}, {1}, "total 2 page 1 size 2: n1 n2", ""},
        {"nothing", {{0, 0}}, {1}, "total 0 page 1 size 2: ", ""},
        {"a total that grows: the first one counts",
         {{4, 2}, {9, 2}},
         {1, 2},
         "total 4 page 1 size 2: n1 n2 n3 n4",
         "\rfetched 2 of 4\x1b[K\r\x1b[K"},
        {"a total that shrinks: the short page ends it",
         {{6, 2}, {3, 1}},
         {1, 2},
         "total 6 page 1 size 2: n1 n2 n3",
         "\rfetched 2 of 6\x1b[K\r\x1b[K"},
        {"an empty page ends it",
         {{6, 2}, {6, 0}},
         {1, 2},
         "total 6 page 1 size 2: n1 n2",
         "\rfetched 2 of 6\x1b[K\r\x1b[K"},
        {"a short first page", {{6, 1}}, {1}, "total 6 page 1 size 2: n1", ""},
        {"more items than asked for", {{5, 5}}, {1}, "total 5 page 1 size 2: n1 n2 n3 n4 n5", ""},
        {"new items on every page: each page asked for once",
         {{6, 2}},
         {1, 2, 3},
         "total 6 page 1 size 2: n1 n2 n3 n4 n5 n6",
         "\rfetched 2 of 6\x1b[K\rfetched 4 of 6\x1b[K\r\x1b[K"},
        {"a Manager that ignores the page: the repeat ends it and is dropped",
         {{6, 2, 1}},
         {1, 2},
         "total 6 page 1 size 2: n1 n2",
         "\rfetched 2 of 6\x1b[K\r\x1b[K"},
        {"a page of items from an earlier page ends it",
         {{8, 2}, {8, 2}, {8, 2, 1}},
         {1, 2, 3},
         "total 8 page 1 size 2: n1 n2 n3 n4",
         "\rfetched 2 of 8\x1b[K\rfetched 4 of 8\x1b[K\r\x1b[K"},
        {"a page with one new item is kept whole",
         {{6, 2}, {6, 2, 2}, {6, 2}},
         {1, 2, 3},
         "total 6 page 1 size 2: n1 n2 n2 n3 n4 n5",
         "\rfetched 2 of 6\x1b[K\rfetched 4 of 6\x1b[K\r\x1b[K"},
        {"total 0 beside full pages: walked to the short page",
         {{0, 2}, {0, 2}, {0, 1}},
         {1, 2, 3},
         "total 0 page 1 size 2: n1 n2 n3 n4 n5",
         "\rfetched 2\x1b[K\rfetched 4\x1b[K\r\x1b[K"},
        {"total 0 beside the same full page: walked to the repeat",
         {{0, 2, 1}},
         {1, 2},
         "total 0 page 1 size 2: n1 n2",
         "\rfetched 2\x1b[K\r\x1b[K"},
        {"a first total past the most a walk fetches: refused before page 2",
         {{9223372036854775808u, 2}},
         {1},
         "the Manager reports 9223372036854775808 entries, too many to fetch with --all (at most 10000000); "
         "use --page",
         ""},
        {"a first total of the most a walk fetches",
         {{10'000'000, 2}, {10'000'000, 1}},
         {1, 2},
         "total 10000000 page 1 size 2: n1 n2 n3",
         "\rfetched 2 of 10000000\x1b[K\r\x1b[K"},
        {"a failed page fails the walk",
         {{6, 2}, {0, -1}},
         {1, 2},
         "failed to get network list: db down",
         "\rfetched 2 of 6\x1b[K\r\x1b[K"},
        {"a failed first page", {{0, -1}}, {1}, "failed to get network list: db down", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walk walk = walkPages(c.answers, 2);
        EXPECT_EQ(walk.pages, c.wantPages);
        EXPECT_EQ(walk.result, c.wantResult);
        EXPECT_EQ(walk.progress, c.wantProgress);
    }
}

// Adds 100,000 distinct items twice while the set grows through many sizes. Every add in the first
// pass must report new, and none in the second.
TEST(PagingTest, ReceivedItemsKnowEveryItemWhileTheTableGrows) {
    kova::ReceivedItems received;
    kova::pb::Network::Info network;
    constexpr int kItems = 100'000;
    for (int pass = 0; pass < 2; ++pass) {
        int fresh = 0;
        for (int i = 0; i < kItems; ++i) {
            network.set_id(fmt::format("n{}", i));
            fresh += received.add(network) ? 1 : 0;
        }
        EXPECT_EQ(fresh, pass == 0 ? kItems : 0) << "pass " << pass;
    }
    network.set_id("n0");
    network.set_name("lab");  // any other byte makes another item
    // Same id as an item already seen, but a set name makes it new, so items are told apart by
    // more than their id.
    EXPECT_TRUE(received.add(network));
}

TEST(PagingTest, PageLine) {
    std::ostringstream out;
    // The line prints the page count as given, even 0, with no special wording for an empty
    // listing.
    kova::printPageLine(out, 1, 0, 50);
    EXPECT_EQ(out.str(), "\nPage 1 of 0 (Page Size: 50)\n");
}

}  // namespace
