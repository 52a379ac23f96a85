#include "cmd/audit/shared/log_follow.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <optional>
#include <unordered_set>
#include <vector>

#include "client/call.h"
#include "cmd/audit/shared/log_entry.h"
#include "cmdutil/json_output.h"
#include "cmdutil/paging.h"
#include "cmdutil/stderr_line.h"
#include "util/stop_signals.h"

namespace kova {
namespace {

using Entry = pb::Audit::Log::Info;

// The ids of the latest entries printed. The Manager lists entries newest
// first, so a walk from the top meets one of the latest printed before any
// older one: only so many need remembering.
class PrintedIds {
public:
    explicit PrintedIds(size_t capacity) : capacity_(capacity) {}

    bool contains(const std::string& id) const { return ids_.contains(id); }
    void add(const std::string& id) {
        if (!ids_.insert(id).second) return;
        order_.push_back(id);
        if (order_.size() > capacity_) {
            ids_.erase(order_.front());
            order_.pop_front();
        }
    }

private:
    size_t capacity_;
    std::unordered_set<std::string> ids_;
    std::deque<std::string> order_;
};

// One poll: entries newest first and the total the Manager counts, or
// nothing because the Manager is unavailable.
struct Poll {
    std::vector<Entry> entries;
    uint64_t total = 0;
    bool unavailable = false;
};

class Follower {
public:
    Follower(App& app, const std::string& accessToken, pb::Audit::Log::ListRequest request,
             const FollowOptions& options)
        : app_(app),
          accessToken_(accessToken),
          request_(std::move(request)),
          options_(options),
          printed_(std::max<uint64_t>(options.pageSize * 4, 10'000)) {}

    util::Status run() {
        util::StopSignals signals;
        bool primed = false;  // the newest page has been shown
        while (!signals.stopped()) {
            auto poll = signals.exitOnSignalDuring([&] { return primed ? newEntries() : page(1); });
            if (!poll.ok()) return poll.error();
            noteAvailability(!poll->unavailable);
            if (!poll->unavailable) {
                primed = true;
                if (util::Status printed = print(poll->entries); !printed.ok()) return printed;
            }
            signals.sleepUnlessStopped(options_.interval);
        }
        return {};
    }

private:
    util::Result<Poll> page(uint64_t number) {
        if (options_.refresh) options_.refresh(request_);
        request_.set_page(number);
        request_.set_page_size(options_.pageSize);
        pb::Audit::Log::List reply;
        const grpc::Status status =
            callForStatus(app_, &accessToken_, &ManagerClient::AuditListLogs, request_, reply);
        if (status.error_code() == grpc::StatusCode::UNAVAILABLE)
            return Poll{.entries = {}, .total = 0, .unavailable = true};
        if (!status.ok()) return util::errorf("failed to get audit log details: {}", grpcErrorDesc(status));
        return Poll{.entries = {reply.logs().begin(), reply.logs().end()},
                    .total = reply.total(),
                    .unavailable = false};
    }

    // Pages from the newest entry down to the first one printed before, or
    // to where the listing's own walk stops (PageWalk: its end, and never
    // past the page count of its first total, whatever the pages hold):
    // every new entry, none twice, each page once.
    util::Result<Poll> newEntries() {
        Poll fresh;
        std::unordered_set<std::string> taken;  // pages shift as entries arrive
        std::optional<PageWalk> walk;
        for (uint64_t number = 1;; number = walk->page()) {
            auto poll = page(number);
            if (!poll.ok() || poll->unavailable) return poll;
            for (Entry& entry : poll->entries) {
                if (printed_.contains(entry.id())) return fresh;
                if (taken.insert(entry.id()).second) fresh.entries.push_back(std::move(entry));
            }
            if (!walk) walk.emplace(poll->total, options_.pageSize, std::cerr, false);
            if (!walk->next(poll->entries.size())) return fresh;
        }
    }

    // Oldest first; with --json one JSON object per line.
    util::Status print(const std::vector<Entry>& newestFirst) {
        for (auto entry = newestFirst.rbegin(); entry != newestFirst.rend(); ++entry) {
            if (options_.json) {
                if (util::Status printed = printJson(app_, *entry); !printed.ok()) return printed;
            } else {
                printLogEntry(app_.out, *entry);
            }
            printed_.add(entry->id());
        }
        app_.out.flush();
        return {};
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
    PrintedIds printed_;
    bool available_ = true;
};

}  // namespace

util::Status followAuditLog(App& app, const std::string& accessToken, pb::Audit::Log::ListRequest request,
                            const FollowOptions& options) {
    return Follower(app, accessToken, std::move(request), options).run();
}

}  // namespace kova
