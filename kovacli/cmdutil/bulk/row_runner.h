// Bulk work: one run over the rows of a file (or standard input), each row
// the work of one single command. The runner owns what every bulk command
// shares: reading the rows, the line of each row, --json lines, the summary
// and exit status, the early stop, --dry-run, stop signals and progress. A
// command plugs in the work of one row, as the list commands plug into the
// one page walk:
//
//   addRowRunFlags(*cmd, app, flags->rows, {.file = "from-file", .fileUsage = "..."}, "username");
//   ...
//   return runRows(app,
//                  {.file = flags.rows.file, .words = {"user", "users", "deleted", "would-delete"},
//                   .key = "username", .skipRepeats = true, .dryRun = flags.rows.dryRun,
//                   .json = flags.rows.json, .parallel = flags.rows.parallel},
//                  valueListRows("username"),
//                  [&](const rows::Row& row) { return deleteOne(app, *row.find("username")); });
//
// Each row gets its line on standard output (the single command's success
// line), or with --json one JSON object a line; a failed row gets one line
// on standard error, "row 4 (bob): failed to delete user: <reason>", and the
// run goes on. Rows are numbered by the input line they start on. A refused
// session or an unreachable Manager stops the run: every further row would
// fail alike, so the rows left are read (to count and number them) but not
// tried; a stop signal (Ctrl-C, SIGTERM, SIGHUP) lets the row in flight
// finish and stops the run the same way. A row whose call the Manager's
// going away cut off after it left may have been done: it is neither done
// nor failed, "row 4 (bob): may have been deleted: <reason>", and the run
// stops. When any row failed, may have been done or was not tried, the
// summary is the command's error ("3 of 6 users deleted; 1 failed (row 4),
// 1 may have been deleted (row 5), 1 not tried (row 6)"), so the command
// exits 1.
//
// With --parallel N, up to N rows are at work at once, each on a thread of
// the runner's over the one channel; everything above still holds in row
// order. The main thread reads the rows, at most N ahead, and reports each
// in turn whatever order the answers come in: it alone writes the lines,
// the progress line and standard error. Two rows with the same key never
// run at once: the later waits for the earlier. An early stop starts no
// further row; the rows already at work finish and are reported as what
// they came to, so only they can differ from a run one row at a time.
#pragma once

#include <grpcpp/support/status.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "client/call.h"
#include "rows/reader.h"
#include "util/error.h"

namespace kova {

// What one row came to.
struct RowOutcome {
    enum class Kind {
        done,       // the work is done (in a dry run: it would be)
        unchanged,  // nothing was left to do
        failed,     // the row failed; the run goes on
        stopRun,    // the row failed, and so would every further row: the run stops
        // The row's change was cut off after it left, by a Manager going
        // away: it may have been done. The run stops, as at an unreachable
        // Manager.
        uncertain,
    };
    Kind kind;
    // done and unchanged: the line for standard output, its line feed
    // included, with untrusted text already escaped; failed and stopRun: the
    // message; uncertain: why the call was cut off, the run saying what may
    // have been done (both escaped when printed).
    std::string text;

    static RowOutcome done(std::string line) { return {Kind::done, std::move(line)}; }
    static RowOutcome unchanged(std::string line) { return {Kind::unchanged, std::move(line)}; }
    static RowOutcome failed(const util::Error& error) { return {Kind::failed, error.message()}; }
    static RowOutcome stopRun(const util::Error& error) { return {Kind::stopRun, error.message()}; }
    static RowOutcome uncertain(const util::Error& reason) { return {Kind::uncertain, reason.message()}; }

    bool went() const { return kind == Kind::done || kind == Kind::unchanged; }
    bool stopsRun() const { return kind == Kind::stopRun || kind == Kind::uncertain; }
    // An outcome that did not go as a single command's error: an uncertain
    // one in a failed call's words, "<failure>: <reason>".
    util::Error singleError(std::string_view failure) const;
};

// The work of one row, or in a dry run the check of what it would do. With
// more than one row at work it runs on several threads at once: whatever it
// shares must be safe for that.
using RowFunc = std::function<RowOutcome(const rows::Row& row)>;
// A check made on the main thread, in row order, before a good row's work
// starts: an outcome settles the row there (a name that repeats an earlier
// row's), nothing lets it go on.
using RowCheck = std::function<std::optional<RowOutcome>(const rows::Row& row)>;

// How many rows may be at work at once: --parallel's range and default.
constexpr int kMaxParallel = 32;
// Chosen by measurement: against the development Manager answering each
// call after 20 ms, 400 deletes took 8.8 s one at a time, 2.3 s with 4,
// 1.2 s with 8 and 1.3 s with 16. Past 8 a run gains little and loads the
// Manager more.
constexpr int kDefaultParallel = 8;

// The words of a run, as data: the summary's "3 of 5 users deleted" and
// "1 may have been deleted", and the statuses of the JSON lines ("deleted",
// "would-delete", "unchanged", "failed", "unknown", "not-tried").
struct RowWords {
    std::string_view one;      // "user"
    std::string_view many;     // "users"
    std::string_view done;     // "deleted": the summary's verb and a done row's status
    std::string_view wouldDo;  // "would-delete": a done row's status in a dry run
};

struct RowRun {
    std::string file;  // the rows' file; "-": standard input
    RowWords words;
    // The column that names each row in its lines and its JSON "value".
    std::string_view key;
    // A row whose key came before is skipped: neither done again nor counted.
    // After an early stop only the keys of the rows tried are remembered:
    // the rows left are counted as they come, repeats and all.
    bool skipRepeats = false;
    bool dryRun = false;
    bool json = false;  // one JSON line per row instead of the row's line
    int parallel = 1;   // how many rows may be at work at once
    RowCheck checkInOrder = nullptr;
};

// How the rows are read from the input: a value list, CSV, JSON Lines.
using OpenRows = std::function<util::Result<std::unique_ptr<rows::Reader>>(rows::ReadFn input)>;

// A value list (rows::openValueList) whose values are the column's.
OpenRows valueListRows(std::string column);

// Runs doRow on each row of run.file in turn (see the top of this file);
// the summary as the error when a row failed or was not tried. A file that
// cannot be opened or read is the error too, and output that cannot be
// written stops the run like a refused session; either comes before the
// summary once rows were run. Standard input at a terminal is read no
// further once a stop signal came, as it would wait for typing.
util::Status runRows(App& app, const RowRun& run, const OpenRows& open, const RowFunc& doRow);

// The flags of a command whose rows come from a file named by a flag.
struct RowRunFlags {
    std::string file;  // empty: no bulk run
    bool dryRun = false;
    bool json = false;
    int32_t parallel = kDefaultParallel;
};

struct RowRunUsage {
    std::string_view file;       // the flag's name: "from-file"
    std::string_view fileUsage;  // its help text
};

// Declares --parallel N on a bulk command, refused outside 1-kMaxParallel
// before any call.
void addParallelFlag(cli::Command& cmd, int32_t& parallel);

// Declares --<usage.file> FILE, --dry-run, --json, --jq and --parallel on a command
// that also takes a single value through single (a flag marked required):
// with the file, single is refused beside it and no longer required;
// without it, --dry-run, --json, --jq and --parallel are refused, and single stays
// required as before.
void addRowRunFlags(cli::Command& cmd, App& app, RowRunFlags& flags, const RowRunUsage& usage,
                    std::string_view single);

// Whether a call that failed with this code may have been cut off in
// flight (the connection lost, the deadline passed, the call cancelled).
bool endsCallCutOff(grpc::StatusCode code);

// A failed call that changes something as a row's outcome, "<failure>:
// <reason>": a refused session (UNAUTHENTICATED) or an unreachable Manager
// (UNAVAILABLE, DEADLINE_EXCEEDED) stops the run, anything else fails the
// row. A call that left and was then cut off (UNAVAILABLE,
// DEADLINE_EXCEEDED, CANCELLED) is uncertain instead, the bare reason its
// text.
RowOutcome failedCall(const CallStatus& status, std::string_view failure);
// The same for a call that only reads: never uncertain.
RowOutcome failedRead(const grpc::Status& status, std::string_view failure);

// The reply of one authorised call for a row that changes something, or
// the row's outcome when it failed: the token store's error (no sign-in)
// stops the run, a failed call is failedCall's.
template <typename Resp>
struct RowCall {
    Resp reply;
    std::optional<RowOutcome> failure;
};

template <typename Req, typename Resp>
RowCall<Resp> callForRow(App& app, Method<Req, Resp> method, const Req& request, std::string_view failure) {
    RowCall<Resp> call;
    auto status = callAuthorizedForStatus(app, method, request, call.reply);
    if (!status.ok()) {
        call.failure = RowOutcome::stopRun(status.error());
    } else if (!status->ok()) {
        call.failure = failedCall(*status, failure);
    }
    return call;
}

// Row numbers for a summary, kept compactly: runs of consecutive numbers
// ("4-9"), the first kMaxRuns of them, then how many more rows there were,
// so memory does not grow with their count. Numbers come in rising order.
class RowNumbers {
public:
    static constexpr std::size_t kMaxRuns = 10;

    void add(std::size_t row);
    std::size_t count() const { return count_; }
    // "row 4", "rows 4, 7-9", "rows 1-3, 5, ..., 40 and 12 more".
    std::string text() const;

private:
    struct Run {
        std::size_t first;
        std::size_t last;
    };
    std::vector<Run> runs_;
    std::size_t count_ = 0;
    std::size_t more_ = 0;  // rows past the kept runs
};

}  // namespace kova
