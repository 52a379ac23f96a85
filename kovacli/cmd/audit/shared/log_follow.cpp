#include "cmd/audit/shared/log_follow.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "client/call.h"
#include "client/message_identity.h"
#include "cmd/audit/shared/log_cursor.h"
#include "cmd/audit/shared/log_entry.h"
#include "cmdutil/json/output.h"
#include "cmdutil/paging.h"
#include "cmdutil/stderr_line.h"
#include "util/fd_ostream.h"
#include "util/stop_signals.h"

namespace kova {
namespace {

using Entry = pb::Audit::Log::Info;

// How many entries the follow tells apart from those it printed: the latest
// printed. The Manager lists entries newest first, so a walk from the top
// meets those before any older one.
constexpr size_t kMemory = 100'000;

// A poll's bound on each call, in intervals (or KOVACLI_TIMEOUT when that is
// longer): a stalled Manager counts as unavailable instead of holding the
// follow for good.
constexpr int kCallBoundIntervals = 3;

// The identities of the latest kMemory entries printed.
class PrintedEntries {
public:
    bool contains(MessageIdentity identity) const { return identities_.contains(identity); }
    void add(MessageIdentity identity) {
        if (!identities_.insert(identity).second) return;
        order_.push_back(identity);
        if (order_.size() > kMemory) {
            identities_.erase(order_.front());
            order_.pop_front();
        }
    }
    // The latest kCursorEntries added, oldest first.
    LogCursor cursor() const {
        const size_t kept = std::min(order_.size(), kCursorEntries);
        return LogCursor(order_.end() - static_cast<std::ptrdiff_t>(kept), order_.end());
    }

private:
    std::unordered_set<MessageIdentity> identities_;
    std::deque<MessageIdentity> order_;
};

// The entries a poll finds that were not printed before, newest first, each
// once. The walk starts above the newest entry printed: what comes before
// the first printed entry it meets is new, and so is what it meets between
// printed entries (a late report, a clock stepped back). What lies below the
// lowest printed entry met is history older than the follow, left out.
class News {
public:
    struct Item {
        MessageIdentity identity;
        Entry entry;
    };

    explicit News(const PrintedEntries& printed) : printed_(printed) {}

    // Takes the new entries of the next page; false when it had none.
    bool take(google::protobuf::RepeatedPtrField<Entry>& page) {
        const size_t before = items_.size();
        for (Entry& entry : page) {
            const MessageIdentity identity = identityOf(entry, bytes_);
            if (printed_.contains(identity)) {
                metPrinted_ = true;
                std::move(below_.begin(), below_.end(), std::back_inserter(items_));
                below_.clear();
            } else if (taken_.insert(identity).second) {
                (metPrinted_ ? below_ : items_).push_back({identity, std::move(entry)});
            }
        }
        return items_.size() > before;
    }
    const std::vector<Item>& items() const { return items_; }
    // Whether the walk met an entry printed before.
    bool metPrinted() const { return metPrinted_; }

private:
    const PrintedEntries& printed_;
    std::string bytes_;                          // room for identityOf
    std::unordered_set<MessageIdentity> taken_;  // pages shift as entries arrive
    std::vector<Item> items_;
    bool metPrinted_ = false;
    std::vector<Item> below_;  // below the lowest printed entry met so far
};

bool unavailable(grpc::StatusCode code) {
    // The Manager down or restarting (a call cut off in its shutdown: the
    // follow cancels none itself), or too slow to answer within the bound.
    return code == grpc::StatusCode::UNAVAILABLE || code == grpc::StatusCode::CANCELLED ||
           code == grpc::StatusCode::DEADLINE_EXCEEDED;
}

class Follower {
public:
    Follower(App& app, const std::string& accessToken, pb::Audit::Log::ListRequest request,
             const FollowOptions& options)
        : app_(app),
          accessToken_(accessToken),
          request_(std::move(request)),
          options_(options),
          callBound_(Deadline::atLeast(
              std::chrono::ceil<std::chrono::seconds>(options.interval * kCallBoundIntervals))) {}

    // Resumes after the entries of cursor, printed by an earlier follow.
    void resumeAfter(const LogCursor& cursor) {
        for (const MessageIdentity identity : cursor) printed_.add(identity);
        resuming_ = true;
    }

    util::Status run() {
        util::StopSignals signals;
        const int output = util::descriptorOf(app_.out);
        bool primed = resuming_;  // the newest page has been shown, or need not be
        while (!signals.stopped()) {
            // Left to gRPC, a Manager back is seen only seconds later.
            if (!available_) app_.manager.reconnectOnNextCall();
            auto news = signals.exitOnSignalDuring([&] { return newEntries(/*catchUp=*/primed); });
            if (!news.ok()) return news.error();
            noteAvailability(news->has_value());
            if (*news) {
                primed = true;
                noteCursorMissed(**news);
                if (util::Status printed = print(**news); !printed.ok()) return printed;
            }
            if (signals.sleepUnlessStopped(options_.interval, output) == util::StopSignals::Wake::readerGone)
                return util::readerGone();
        }
        return {};
    }

private:
    // One page, or nothing because the Manager is unavailable.
    using MaybePage = std::optional<pb::Audit::Log::List>;
    util::Result<MaybePage> page(uint64_t number) {
        if (options_.refresh) options_.refresh(request_);
        request_.set_page(number);
        request_.set_page_size(options_.pageSize);
        pb::Audit::Log::List reply;
        const grpc::Status status =
            callForStatus(app_, &accessToken_, &ManagerClient::AuditListLogs, request_, reply, callBound_);
        if (unavailable(status.error_code())) return MaybePage();
        if (!status.ok()) return util::errorf("failed to get audit log details: {}", grpcErrorDesc(status));
        return MaybePage(std::move(reply));
    }

    // The new entries (News) of the newest page or, to catch up, of the
    // pages from the newest down to one that brings none, or to where the
    // listing's walk ends (PageWalk), or until kMemory of them are taken (a
    // Manager that keeps sending new ones cannot hold the poll). Nothing
    // when the Manager is unavailable.
    using MaybeNews = std::optional<News>;
    util::Result<MaybeNews> newEntries(bool catchUp) {
        News news(printed_);
        std::optional<PageWalk> walk;
        for (uint64_t number = 1;; number = walk->page()) {
            auto reply = page(number);
            if (!reply.ok()) return reply.error();
            if (!*reply) return MaybeNews();
            auto& entries = *(*reply)->mutable_logs();
            if (!news.take(entries) || !catchUp || news.items().size() >= kMemory)
                return MaybeNews(std::move(news));
            if (!walk) walk.emplace((*reply)->total(), options_.pageSize, std::cerr, false);
            if (!walk->next(entries.size())) return MaybeNews(std::move(news));
        }
    }

    // Oldest first; with --json one JSON object per line. A write that
    // fails ends the follow: the entries after it would be lost unseen.
    // With a cursor file, each entry is written out before the cursor that
    // counts it is saved: a follow ended between the two prints it again
    // rather than never.
    util::Status print(const News& news) {
        for (auto item = news.items().rbegin(); item != news.items().rend(); ++item) {
            if (options_.json) {
                if (util::Status printed = printJson(app_, item->entry); !printed.ok()) return printed;
            } else {
                printLogEntry(app_.out, item->entry);
            }
            printed_.add(item->identity);
            if (options_.cursorFile.empty()) continue;
            if (const int error = util::flushError(app_.out)) return util::outputError(error);
            if (util::Status saved = saveLogCursor(options_.cursorFile, printed_.cursor()); !saved.ok())
                return saved;
        }
        if (const int error = util::flushError(app_.out)) return util::outputError(error);
        return {};
    }

    // The first poll of a resumed follow that meets none of the cursor's
    // entries cannot tell which it lists came after them: it prints them
    // all, and says why.
    void noteCursorMissed(const News& news) {
        if (!std::exchange(resuming_, false) || news.metPrinted()) return;
        printStderrLine(
            fmt::format("the audit log no longer holds the entries of cursor file {} (older than "
                        "the Manager keeps, or another Manager's): printing every entry it lists",
                        options_.cursorFile));
    }

    void noteAvailability(bool available) {
        if (available == available_) return;
        available_ = available;
        printStderrLine(
            available
                ? std::string("the Manager is back; following the audit log again")
                : fmt::format("the Manager is unavailable; trying again every {} s",
                              std::chrono::duration_cast<std::chrono::seconds>(options_.interval).count()));
    }

    App& app_;
    const std::string& accessToken_;
    pb::Audit::Log::ListRequest request_;
    FollowOptions options_;
    Deadline callBound_;
    PrintedEntries printed_;
    bool available_ = true;
    bool resuming_ = false;  // until the first poll after resumeAfter
};

}  // namespace

util::Status followAuditLog(App& app, const std::string& accessToken, pb::Audit::Log::ListRequest request,
                            const FollowOptions& options) {
    Follower follower(app, accessToken, std::move(request), options);
    if (!options.cursorFile.empty()) {
        auto cursor = loadLogCursor(options.cursorFile);
        if (!cursor.ok()) return cursor.error();
        if (util::Status savable = checkLogCursorSavable(options.cursorFile); !savable.ok()) return savable;
        if (*cursor) follower.resumeAfter(**cursor);
    }
    return follower.run();
}

}  // namespace kova
