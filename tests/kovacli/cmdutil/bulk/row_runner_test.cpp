#include "cmdutil/bulk/row_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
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

// A run of rows "-" read from a string, each named by its "name" column.
class RowRunTest : public testing::Test {
protected:
    util::Status run(const std::string& rows, int parallel, const kova::RowFunc& doRow, bool json = false) {
        in_.clear();
        in_.str(rows);
        out_.str("");
        return kova::runRows(
            app_,
            {.file = "-",
             .words = {.one = "thing", .many = "things", .done = "deleted", .wouldDo = "would-delete"},
             .key = "name",
             .json = json,
             .parallel = parallel},
            kova::valueListRows("name"), doRow);
    }
    std::string out() const { return out_.str(); }

private:
    kova::LazyConnection manager_{[] { return nullptr; }};
    kova::TokenStore tokens_;
    std::istringstream in_;
    std::ostringstream out_;
    kova::App app_{manager_, tokens_, in_, out_};
};

// Which rows started and ended, for rows that wait on each other.
class Board {
public:
    void start(std::size_t row) {
        change([&] { started_.insert(row); });
    }
    void end(std::size_t row) {
        change([&] { ended_.insert(row); });
    }
    // Waits until row started (ended), at most bound; whether it did.
    bool waitStarted(std::size_t row, std::chrono::milliseconds bound = kBound) {
        return waitFor(started_, row, bound);
    }
    bool waitEnded(std::size_t row) { return waitFor(ended_, row, kBound); }
    bool ended(std::size_t row) {
        const std::lock_guard lock(mutex_);
        return ended_.contains(row);
    }
    std::set<std::size_t> started() {
        const std::lock_guard lock(mutex_);
        return started_;
    }

private:
    // Only a runner that fails the test waits this long.
    static constexpr std::chrono::milliseconds kBound{10'000};

    template <typename F>
    void change(F f) {
        {
            const std::lock_guard lock(mutex_);
            f();
        }
        changed_.notify_all();
    }
    bool waitFor(const std::set<std::size_t>& rows, std::size_t row, std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return rows.contains(row); });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::size_t> started_;
    std::set<std::size_t> ended_;
};

// What row k of "v1\nv2\n..." (line k) comes to: its kind, by its value.
kova::RowOutcome outcomeOf(const rows::Row& row) {
    const std::string& name = *row.find("name");
    if (name.starts_with("fail")) return kova::RowOutcome::failed(util::Error("refused " + name));
    if (name.starts_with("same")) return kova::RowOutcome::unchanged(name + " unchanged\n");
    return kova::RowOutcome::done("deleted " + name + "\n");
}

// Answers that come back last row first still give the lines, the JSON
// lines and the summary of a run one row at a time.
TEST_F(RowRunTest, AnswersInAnyOrderReportInRowOrder) {
    const std::string rows = "v1\nfail2\nsame3\nv4\n";
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "lines");
        const util::Status oneAtATime = run(rows, 1, outcomeOf, json);
        const std::string wantOut = out();
        ASSERT_FALSE(oneAtATime.ok());
        EXPECT_EQ(oneAtATime.error().message(), "2 of 4 things deleted, 1 unchanged; 1 failed (row 2)");

        Board board;
        // Each row ends only after the one below it: all four are at work
        // at once, and answer last row first.
        const util::Status parallel = run(
            rows, 4,
            [&board](const rows::Row& row) {
                board.start(row.line);
                if (row.line < 4) {
                    EXPECT_TRUE(board.waitEnded(row.line + 1)) << "row " << row.line;
                }
                board.end(row.line);
                return outcomeOf(row);
            },
            json);
        EXPECT_EQ(out(), wantOut);
        ASSERT_FALSE(parallel.ok());
        EXPECT_EQ(parallel.error().message(), oneAtATime.error().message());
    }
}

// A row that stops the run starts no further row; the rows already at
// work finish and count as what they came to; the rest are not tried.
TEST_F(RowRunTest, EarlyStopFinishesTheRowsAtWork) {
    Board board;
    const util::Status status = run(
        "v1\nv2\nv3\nv4\nv5\nv6\n", 3,
        [&board](const rows::Row& row) {
            board.start(row.line);
            if (row.line != 1) return outcomeOf(row);
            EXPECT_TRUE(board.waitStarted(2));
            EXPECT_TRUE(board.waitStarted(3));
            return kova::RowOutcome::stopRun(util::Error("session expired"));
        },
        true);
    EXPECT_EQ(out(),
              "{\"row\":1,\"value\":\"v1\",\"status\":\"failed\",\"error\":\"session expired\"}\n"
              "{\"row\":2,\"value\":\"v2\",\"status\":\"deleted\"}\n"
              "{\"row\":3,\"value\":\"v3\",\"status\":\"deleted\"}\n"
              "{\"row\":4,\"value\":\"v4\",\"status\":\"not-tried\"}\n"
              "{\"row\":5,\"value\":\"v5\",\"status\":\"not-tried\"}\n"
              "{\"row\":6,\"value\":\"v6\",\"status\":\"not-tried\"}\n");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "2 of 6 things deleted; 1 failed (row 1), 3 not tried (rows 4-6)");
    EXPECT_EQ(board.started(), (std::set<std::size_t>{1, 2, 3}));
}

// Two rows with the same key never run at once: the later starts when the
// earlier is over, though a row between them runs beside the earlier.
TEST_F(RowRunTest, RowsOfOneKeyRunInTurn) {
    Board board;
    bool overlapped = false;
    const util::Status status = run("a\nb\na\n", 4, [&](const rows::Row& row) {
        board.start(row.line);
        if (row.line == 1) {
            EXPECT_TRUE(board.waitStarted(2));
            // Time for a faulty runner to start row 3 meanwhile.
            overlapped = board.waitStarted(3, std::chrono::milliseconds(300));
        }
        if (row.line == 3) {
            EXPECT_TRUE(board.ended(1));
        }
        board.end(row.line);
        return outcomeOf(row);
    });
    EXPECT_TRUE(status.ok());
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(out(), "deleted a\ndeleted b\ndeleted a\n");
}

}  // namespace
