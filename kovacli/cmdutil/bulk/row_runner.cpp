#include "cmdutil/bulk/row_runner.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ostream.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <optional>
#include <unordered_set>
#include <utility>

#include "cmdutil/escaped_print.h"
#include "cmdutil/json/output.h"
#include "cmdutil/paging.h"
#include "cmdutil/stderr_line.h"
#include "cmdutil/when_flag.h"
#include "util/fd_ostream.h"
#include "util/file.h"
#include "util/json_string.h"
#include "util/stop_signals.h"
#include "util/terminal.h"

namespace kova {
namespace {

constexpr std::string_view kStdinName = "standard input";

// After a stop signal the rest of the input is read only to count the rows
// not tried: a regular file to its end, any other input (a pipe, a FIFO, a
// device) for as long as this, as it may never end.
constexpr auto kCountingTime = std::chrono::milliseconds(1000);

// Reads fd until a stop signal; then a regular file on to its end, anything
// else for countingTime at most, setting unread (when given) if it had more.
rows::ReadFn stoppableRead(int fd, std::string name, const util::StopSignals& stop,
                           std::chrono::milliseconds countingTime, bool* unread) {
    struct stat status = {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    return [fd, name = std::move(name), &stop, countingTime, unread, regular, deadline](
               char* buffer, std::size_t size) mutable -> util::Result<std::size_t> {
        for (;;) {
            if (stop.stopped() && !regular) {
                if (!deadline) deadline = std::chrono::steady_clock::now() + countingTime;
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
                pollfd ready = {.fd = fd, .events = POLLIN, .revents = 0};
                const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
                if (polled < 0 && errno == EINTR) continue;
                if (polled == 0) {
                    if (unread != nullptr) *unread = true;
                    return std::size_t{0};
                }
            }
            // A signal interrupts a read that waits: the loop then sees it.
            const ssize_t n = ::read(fd, buffer, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return util::osError("read", name, errno);
        }
    };
}

// The input as the readers take it.
util::Result<rows::ReadFn> openInput(App& app, const std::string& path, const util::StopSignals& stop,
                                     bool& unread) {
    if (path != "-") {
        util::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.isOpen()) return util::osError("open", path, errno);
        auto owned = std::make_shared<util::Fd>(std::move(fd));
        return rows::ReadFn([owned, read = stoppableRead(owned->get(), path, stop, kCountingTime, &unread)](
                                char* buffer, std::size_t size) { return read(buffer, size); });
    }
    // A test's App reads a stream of its own.
    if (&app.in != &std::cin) return rows::readStream(app.in, std::string(kStdinName));
    // At a terminal, what would be typed after a stop is not waited for,
    // nor said to be missing.
    if (util::isTerminal(STDIN_FILENO)) {
        return stoppableRead(STDIN_FILENO, std::string(kStdinName), stop, std::chrono::milliseconds(0),
                             nullptr);
    }
    return stoppableRead(STDIN_FILENO, std::string(kStdinName), stop, kCountingTime, &unread);
}

// What an uncertain row may have come to: "may have been deleted".
std::string mayHaveBeenDone(const RowRun& run) { return fmt::format("may have been {}", run.words.done); }

// What a run came to so far, and its summary.
class Tally {
public:
    void add(RowOutcome::Kind kind, std::size_t row) {
        switch (kind) {
            case RowOutcome::Kind::done:
                ++done_;
                break;
            case RowOutcome::Kind::unchanged:
                ++unchanged_;
                break;
            case RowOutcome::Kind::failed:
            case RowOutcome::Kind::stopRun:
                failed_.add(row);
                break;
            case RowOutcome::Kind::uncertain:
                uncertain_.add(row);
                break;
        }
    }
    void addNotTried(std::size_t row) { notTried_.add(row); }

    std::size_t total() const {
        return done_ + unchanged_ + failed_.count() + uncertain_.count() + notTried_.count();
    }
    bool allWent() const { return total() == done_ + unchanged_; }

    // "3 of 6 users deleted, 1 unchanged; 1 failed (row 4), 1 may have been
    // deleted (row 5), 1 not tried (row 6)".
    std::string summary(const RowRun& run) const {
        const std::size_t total = this->total();
        std::string text =
            fmt::format("{} of {} {} {}{}", done_, total, total == 1 ? run.words.one : run.words.many,
                        run.dryRun ? "would be " : "", run.words.done);
        if (unchanged_ > 0) text += fmt::format(", {} unchanged", unchanged_);
        const std::string mayHaveBeen = mayHaveBeenDone(run);
        std::string_view separator = "; ";
        for (const auto& [numbers, what] : {std::pair{&failed_, std::string_view("failed")},
                                            std::pair{&uncertain_, std::string_view(mayHaveBeen)},
                                            std::pair{&notTried_, std::string_view("not tried")}}) {
            if (numbers->count() == 0) continue;
            text += fmt::format("{}{} {} ({})", separator, numbers->count(), what, numbers->text());
            separator = ", ";
        }
        return text;
    }

    // "12 of 14 users deleted", for the progress line.
    std::string progress(const RowRun& run) const {
        return fmt::format("{} of {} {} {}{}", done_, total(), run.words.many, run.dryRun ? "would be " : "",
                           run.words.done);
    }

private:
    std::size_t done_ = 0;
    std::size_t unchanged_ = 0;
    RowNumbers failed_;
    RowNumbers uncertain_;
    RowNumbers notTried_;
};

// One row's report: its line on standard output or its JSON line, its
// failure line on standard error.
class RowReport {
public:
    RowReport(App& app, const RowRun& run)
        : app_(app), run_(run), progress_(std::cerr, showWalkProgress(true)) {}

    void row(std::size_t row, const std::string* key, const RowOutcome& outcome) {
        switch (outcome.kind) {
            case RowOutcome::Kind::done:
            case RowOutcome::Kind::unchanged:
                if (run_.json) {
                    jsonLine(row, key, statusOf(outcome.kind), nullptr);
                } else {
                    app_.out << outcome.text;
                }
                break;
            case RowOutcome::Kind::failed:
            case RowOutcome::Kind::stopRun:
                if (run_.json) jsonLine(row, key, "failed", &outcome.text);
                stderrLine(row, key, outcome.text);
                break;
            case RowOutcome::Kind::uncertain:
                if (run_.json) jsonLine(row, key, "unknown", &outcome.text);
                stderrLine(row, key, fmt::format("{}: {}", mayHaveBeenDone(run_), outcome.text));
                break;
        }
    }

    void notTried(std::size_t row, const std::string* key) {
        if (run_.json) jsonLine(row, key, "not-tried", nullptr);
    }

    void progress(const Tally& tally) { progress_.show(tally.progress(run_)); }

private:
    // "row 4 (bob): <message>", escaped.
    void stderrLine(std::size_t row, const std::string* key, const std::string& message) {
        progress_.clear();
        printStderrLine(key ? formatEscaped("row {} ({}): {}", row, *key, message)
                            : formatEscaped("row {}: {}", row, message));
    }

    std::string_view statusOf(RowOutcome::Kind kind) const {
        if (kind == RowOutcome::Kind::unchanged) return "unchanged";
        return run_.dryRun ? run_.words.wouldDo : run_.words.done;
    }

    // {"row":4,"value":"bob","status":"failed","error":"..."}; a row without
    // its key (one that could not be read) has a null value.
    void jsonLine(std::size_t row, const std::string* key, std::string_view status,
                  const std::string* error) {
        std::string line = fmt::format(R"({{"row":{},"value":)", row);
        if (key) {
            util::appendJsonString(line, *key);
        } else {
            line += "null";
        }
        line += R"(,"status":)";
        util::appendJsonString(line, status);
        if (error) {
            line += R"(,"error":)";
            util::appendJsonString(line, *error);
        }
        line += "}\n";
        emitJson(line);
    }

    // Every JSON line of a run goes out here.
    void emitJson(std::string_view line) { app_.out << line; }

    App& app_;
    const RowRun& run_;
    util::ProgressLine progress_;
};

// Why a row's line could not be written: a failed --jq filter's message,
// told here beside the summary rather than in place of it, or the write's.
util::Error writeFailure(App& app, int error) {
    util::Status filtered = app.takeOutputFailure();
    return filtered.ok() ? util::outputError(error) : filtered.error();
}

// Why a run ends before its rows do.
enum class Stop { none, byRow, bySignal, byOutput };

// The error of a run that did not all go: the summary, after what ended it
// (a failed read or write), if anything.
util::Status runError(const Tally& tally, const RowRun& run, Stop stop, const std::string& cause,
                      bool unread) {
    std::string text = tally.summary(run);
    if (stop == Stop::bySignal) text = "stopped by a signal: " + text;
    if (unread)
        text += formatEscaped("; the rest of {} was not read", run.file == "-" ? kStdinName : run.file);
    if (!cause.empty()) text = tally.total() > 0 ? fmt::format("{}; {}", cause, text) : cause;
    return util::Error(text);
}

}  // namespace

OpenRows valueListRows(std::string column) {
    return [column = std::move(column)](rows::ReadFn input) -> util::Result<std::unique_ptr<rows::Reader>> {
        return rows::openValueList(std::move(input), column);
    };
}

util::Status runRows(App& app, const RowRun& run, const OpenRows& open, const RowFunc& doRow) {
    util::StopSignals signals;
    bool unread = false;
    auto input = openInput(app, run.file, signals, unread);
    if (!input.ok()) return input.error();
    auto reader = open(std::move(*input));
    if (!reader.ok()) return reader.error();

    Tally tally;
    RowReport report(app, run);
    std::unordered_set<std::string> seen;
    Stop stop = Stop::none;
    std::string cause;
    while (true) {
        auto next = (*reader)->next();
        if (!next.ok()) {
            if (cause.empty()) cause = next.error().message();
            break;
        }
        if (!*next) break;
        const rows::Row& row = **next;
        const std::string* key = row.find(run.key);
        if (stop == Stop::none && signals.stopped()) stop = Stop::bySignal;
        // The rows left after a stop add no key: counting them keeps
        // memory flat however many there are.
        if (key && run.skipRepeats &&
            (stop == Stop::none ? !seen.insert(*key).second : seen.contains(*key))) {
            continue;
        }

        if (stop != Stop::none) {
            tally.addNotTried(row.line);
            report.notTried(row.line, key);
        } else {
            const RowOutcome outcome = row.ok() ? doRow(row) : RowOutcome::failed(util::Error(row.error));
            tally.add(outcome.kind, row.line);
            report.row(row.line, key, outcome);
            if (outcome.stopsRun()) stop = Stop::byRow;
            report.progress(tally);
        }
        // A row whose line cannot be written is the last one tried: the run
        // would go on with no record of what it did.
        if (const int written = util::flushError(app.out); written != 0 && cause.empty()) {
            cause = writeFailure(app, written).message();
            if (stop == Stop::none) stop = Stop::byOutput;
        }
    }
    if (stop == Stop::none && signals.stopped()) stop = Stop::bySignal;
    if (tally.allWent() && stop != Stop::bySignal && cause.empty()) return {};
    return runError(tally, run, stop, cause, unread);
}

void addRowRunFlags(cli::Command& cmd, App& app, RowRunFlags& flags, const RowRunUsage& usage,
                    std::string_view single) {
    const std::string fileFlag(usage.file);
    cmd.flags().stringVar(&flags.file, fileFlag, "", "", std::string(usage.fileUsage));
    cmd.flags().boolVar(
        &flags.dryRun, "dry-run", "", false,
        fmt::format("With --{}: change nothing; check each row with the Manager and print what would be done",
                    fileFlag));
    addJsonFlag(cmd, app, flags.json,
                fmt::format("With --{}: print one JSON object per row, a line each", fileFlag));
    cmd.addPreRun([&flags, fileFlag, single = std::string(single)](cli::Command& self,
                                                                   const cli::Args&) -> util::Status {
        cli::FlagSet& given = self.flags();
        if (!given.changed(fileFlag)) {
            for (const char* onlyWithFile : {"dry-run", "json", "jq"}) {
                if (given.changed(onlyWithFile)) {
                    return util::errorf("--{} only applies with --{}", onlyWithFile, fileFlag);
                }
            }
            return {};
        }
        if (given.changed(single)) return combinedFlagsError(fileFlag, single);
        if (flags.file.empty())
            return util::errorf("--{} needs a file name (\"-\": standard input)", fileFlag);
        // The file takes the place of the single value.
        given.find(single)->required = false;
        return {};
    });
}

util::Error RowOutcome::singleError(std::string_view failure) const {
    if (kind == Kind::uncertain) return util::errorf("{}: {}", failure, text);
    return util::Error(text);
}

RowOutcome failedCall(const CallStatus& status, std::string_view failure) {
    const grpc::StatusCode code = status.error_code();
    const bool cutOff = code == grpc::StatusCode::UNAVAILABLE ||
                        code == grpc::StatusCode::DEADLINE_EXCEEDED || code == grpc::StatusCode::CANCELLED;
    if (status.left && cutOff) return RowOutcome::uncertain(grpcErrorDesc(status));
    const util::Error error = util::errorf("{}: {}", failure, grpcErrorDesc(status));
    switch (code) {
        case grpc::StatusCode::UNAUTHENTICATED:
        case grpc::StatusCode::UNAVAILABLE:
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            return RowOutcome::stopRun(error);
        default:
            return RowOutcome::failed(error);
    }
}

RowOutcome failedRead(const grpc::Status& status, std::string_view failure) {
    // A read changes nothing: where it was cut off makes no difference.
    return failedCall(CallStatus{status}, failure);
}

void RowNumbers::add(std::size_t row) {
    ++count_;
    if (more_ == 0 && !runs_.empty() && runs_.back().last + 1 == row) {
        runs_.back().last = row;
    } else if (runs_.size() < kMaxRuns && more_ == 0) {
        runs_.push_back({row, row});
    } else {
        ++more_;
    }
}

std::string RowNumbers::text() const {
    std::string text = count_ == 1 ? "row " : "rows ";
    std::string_view separator;
    for (const Run& run : runs_) {
        text += separator;
        text +=
            run.first == run.last ? fmt::format("{}", run.first) : fmt::format("{}-{}", run.first, run.last);
        separator = ", ";
    }
    if (more_ > 0) text += fmt::format(" and {} more", more_);
    return text;
}

}  // namespace kova
