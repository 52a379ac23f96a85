#include "cmdutil/bulk/row_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = kova::RowOutcome::Kind;

// What a failed call comes to: a change cut off after it left may have
// been done, and stops the run as an unreachable Manager does; a call that
// never left, and any read, failed.
TEST(FailedCallTest, CutOffAfterItLeftIsUncertain) {
    struct Case {
        grpc::StatusCode code;
        bool left;
        Kind write;  // failedCall's
        Kind read;   // failedRead's
    };
    const Case cases[] = {
        {grpc::StatusCode::UNAVAILABLE, true, Kind::uncertain, Kind::stopRun},
        {grpc::StatusCode::UNAVAILABLE, false, Kind::stopRun, Kind::stopRun},
        {grpc::StatusCode::DEADLINE_EXCEEDED, true, Kind::uncertain, Kind::stopRun},
        {grpc::StatusCode::DEADLINE_EXCEEDED, false, Kind::stopRun, Kind::stopRun},
        {grpc::StatusCode::CANCELLED, true, Kind::uncertain, Kind::failed},
        {grpc::StatusCode::CANCELLED, false, Kind::failed, Kind::failed},
        {grpc::StatusCode::UNAUTHENTICATED, true, Kind::stopRun, Kind::stopRun},
        {grpc::StatusCode::NOT_FOUND, true, Kind::failed, Kind::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << (c.left ? ", left" : ", never left"));
        const grpc::Status status(c.code, "desc = gone");
        const kova::RowOutcome write = kova::failedCall({status, c.left}, "failed to delete user");
        EXPECT_EQ(write.kind, c.write);
        // The runner says what may have been done; the single command says
        // what failed.
        EXPECT_EQ(write.text, c.write == Kind::uncertain ? "gone" : "failed to delete user: gone");
        EXPECT_EQ(write.singleError("failed to delete user").message(), "failed to delete user: gone");
        EXPECT_EQ(kova::failedRead(status, "failed to look up user").kind, c.read);
    }
}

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
