#include "cmdutil/bulk/row_runner.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ostream.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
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

// A row read and not yet reported; only the main thread touches it.
struct PendingRow {
    std::size_t line = 0;
    std::optional<std::string> key;
    std::optional<RowOutcome> outcome;  // set when its work is over
    bool atWork = false;                // its work went to doRow
    bool notTried = false;
};

// Does the rows' work on threads of its own, up to parallel at once, and
// hands each outcome back to the main thread; with parallel 1, on the main
// thread itself, one row at a time.
class RowWorkers {
public:
    RowWorkers(const RowFunc& doRow, int parallel) : doRow_(doRow) {
        if (parallel == 1) return;
        // The stop signals are the main thread's: a signal taken by a
        // worker would not interrupt the main thread's wait on its input.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, signal);
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
        for (int i = 0; i < parallel; ++i) threads_.emplace_back([this] { work(); });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    ~RowWorkers() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
        }
        jobReady_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;

    void start(PendingRow& pending, rows::Row row) {
        if (threads_.empty()) {
            finished_.emplace_back(&pending, doRow_(row));
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            jobs_.emplace_back(&pending, std::move(row));
        }
        jobReady_.notify_one();
    }

    // Waits until the work of a row started is over.
    void waitForOne() {
        std::unique_lock lock(mutex_);
        outcomeReady_.wait(lock, [this] { return !finished_.empty(); });
    }

    // The outcomes come since the last take.
    std::vector<std::pair<PendingRow*, RowOutcome>> takeFinished() {
        const std::lock_guard lock(mutex_);
        return std::exchange(finished_, {});
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            jobReady_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            auto [pending, row] = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            RowOutcome outcome = doRow_(row);
            lock.lock();
            finished_.emplace_back(pending, std::move(outcome));
            outcomeReady_.notify_one();
        }
    }

    const RowFunc& doRow_;
    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable outcomeReady_;
    std::deque<std::pair<PendingRow*, rows::Row>> jobs_;
    std::vector<std::pair<PendingRow*, RowOutcome>> finished_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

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
    // The rows after this one come after the stop: 0 for a stop signal,
    // which every row reported later came after.
    std::size_t stoppedAt = 0;
    std::string cause;
    // The rows read and not yet reported, in row order: at most run.parallel.
    std::deque<PendingRow> window;
    std::unordered_set<std::string> keysAtWork;
    RowWorkers workers(doRow, run.parallel);

    // Reports the rows at the front of the window whose work is over. A
    // row settled before its work and reported after a stop was not tried,
    // as it would not have been one row at a time.
    const auto reportFinished = [&] {
        for (auto& [pending, outcome] : workers.takeFinished()) {
            // A stop is heeded as it comes, not when its row's turn to be
            // reported comes: no further row starts.
            if (outcome.stopsRun() && stop == Stop::none) {
                stop = Stop::byRow;
                stoppedAt = pending->line;
            }
            pending->outcome = std::move(outcome);
            if (pending->key) keysAtWork.erase(*pending->key);
        }
        while (!window.empty() && (window.front().outcome || window.front().notTried)) {
            const PendingRow& row = window.front();
            const std::string* key = row.key ? &*row.key : nullptr;
            if (row.notTried || (!row.atWork && stop != Stop::none && row.line > stoppedAt)) {
                tally.addNotTried(row.line);
                report.notTried(row.line, key);
            } else {
                tally.add(row.outcome->kind, row.line);
                report.row(row.line, key, *row.outcome);
                if (row.outcome->stopsRun() && stop == Stop::none) {
                    stop = Stop::byRow;
                    stoppedAt = row.line;
                }
                report.progress(tally);
            }
            // A row whose line cannot be written is the last one started:
            // the run would go on with no record of what it did.
            if (const int written = util::flushError(app.out); written != 0 && cause.empty()) {
                cause = writeFailure(app, written).message();
                if (stop == Stop::none) {
                    stop = Stop::byOutput;
                    stoppedAt = row.line;
                }
            }
            window.pop_front();
        }
    };
    // Waits for a row's work to end while until() is false.
    const auto waitUntil = [&](const auto& until) {
        for (reportFinished(); !until(); reportFinished()) workers.waitForOne();
    };
    const auto noteSignal = [&] {
        if (stop == Stop::none && signals.stopped()) stop = Stop::bySignal;
    };

    while (true) {
        waitUntil([&] { return window.size() < static_cast<std::size_t>(run.parallel); });
        auto next = (*reader)->next();
        if (!next.ok()) {
            if (cause.empty()) cause = next.error().message();
            break;
        }
        if (!*next) break;
        rows::Row& row = **next;
        const std::string* key = row.find(run.key);
        noteSignal();
        // The rows left after a stop add no key: counting them keeps
        // memory flat however many there are.
        if (key && run.skipRepeats &&
            (stop == Stop::none ? !seen.insert(*key).second : seen.contains(*key))) {
            continue;
        }
        PendingRow& pending = window.emplace_back();
        pending.line = row.line;
        if (key) pending.key = *key;
        if (stop != Stop::none) {
            pending.notTried = true;
        } else if (!row.ok()) {
            pending.outcome = RowOutcome::failed(util::Error(row.error));
        } else if (auto settled = run.checkInOrder ? run.checkInOrder(row) : std::nullopt) {
            pending.outcome = std::move(*settled);
        } else {
            waitUntil([&] { return !key || !keysAtWork.contains(*key); });
            noteSignal();
            if (stop != Stop::none) {
                pending.notTried = true;
            } else {
                if (key) keysAtWork.insert(*key);
                pending.atWork = true;
                workers.start(pending, std::move(row));
            }
        }
    }
    waitUntil([&] { return window.empty(); });
    noteSignal();
    if (tally.allWent() && stop != Stop::bySignal && cause.empty()) return {};
    return runError(tally, run, stop, cause, unread);
}

void addParallelFlag(cli::Command& cmd, int32_t& parallel) {
    cmd.flags().int32Var(
        &parallel, "parallel", "", kDefaultParallel,
        fmt::format("Rows at work at once, 1-{}; lines and summary stay in row order", kMaxParallel));
    cmd.addPreRun([&parallel](cli::Command&, const cli::Args&) -> util::Status {
        if (parallel >= 1 && parallel <= kMaxParallel) return {};
        return invalidFlagValue("parallel", std::to_string(parallel), fmt::format("want 1-{}", kMaxParallel));
    });
}

void addRowRunFlags(cli::Command& cmd, App& app, RowRunFlags& flags, const RowRunUsage& usage,
                    std::string_view single) {
    const std::string fileFlag(usage.file);
    cmd.flags().stringVar(&flags.file, fileFlag, "", "", std::string(usage.fileUsage));
    cmd.registerFlagFileCompletion(fileFlag);
    cmd.flags().boolVar(
        &flags.dryRun, "dry-run", "", false,
        fmt::format("With --{}: change nothing; check each row with the Manager and print what would be done",
                    fileFlag));
    addJsonFlag(cmd, app, flags.json,
                fmt::format("With --{}: print one JSON object per row, a line each", fileFlag));
    addParallelFlag(cmd, flags.parallel);
    cmd.addPreRun([&flags, fileFlag, single = std::string(single)](cli::Command& self,
                                                                   const cli::Args&) -> util::Status {
        cli::FlagSet& given = self.flags();
        if (!given.changed(fileFlag)) {
            for (const char* onlyWithFile : {"dry-run", "json", "jq", "parallel"}) {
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

bool endsCallCutOff(grpc::StatusCode code) {
    return code == grpc::StatusCode::UNAVAILABLE || code == grpc::StatusCode::DEADLINE_EXCEEDED ||
           code == grpc::StatusCode::CANCELLED;
}

RowOutcome failedCall(const CallStatus& status, std::string_view failure) {
    const grpc::StatusCode code = status.error_code();
    if (status.left && endsCallCutOff(code)) return RowOutcome::uncertain(grpcErrorDesc(status));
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
