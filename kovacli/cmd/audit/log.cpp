// kovacli audit log: a page of audit entries (or all of them), each as a
// block of labelled lines (every field on one line), filtered by flags or by
// a saved template.
#include <fmt/ostream.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/filters.h"
#include "cmd/audit/shared/format.h"
#include "cmd/audit/shared/log_entry.h"
#include "cmd/audit/shared/log_follow.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"
#include "cmdutil/paging.h"
#include "cmdutil/when_flag.h"
#include "util/when.h"

namespace kova {
namespace {

using Logs = google::protobuf::RepeatedPtrField<pb::Audit::Log::Info>;

struct AuditLogFlags {
    PageFlags paging;
    LogFilterFlags filters;
    bool json = false;
    bool follow = false;
    std::string interval = "2s";
    FollowOptions followOptions;  // from the flags above, by the pre-run check
};

// --follow polls the newest page; a page number has no meaning there.
util::Status checkFollowFlags(const cli::FlagSet& given, AuditLogFlags& flags) {
    if (!flags.follow) {
        for (const char* flag : {"interval", "cursor-file"}) {
            if (given.changed(flag)) return util::errorf("--{} only applies with --follow", flag);
        }
        return {};
    }
    if (given.changed("page")) return combinedFlagsError("follow", "page");
    if (given.changed("all")) return combinedFlagsError("follow", "all");
    const auto interval = util::parseDuration(flags.interval);
    if (!interval || *interval < std::chrono::seconds(1)) {
        return invalidFlagValue("interval", flags.interval,
                                "want a duration of at least 1s, such as 2s or 1m");
    }
    // Beyond a day a poll is hardly following, and the clock's arithmetic
    // for the wait runs out.
    if (*interval > std::chrono::days(1)) {
        return invalidFlagValue("interval", flags.interval,
                                "want a duration of at most 1d, such as 2s or 1m");
    }
    flags.followOptions.pageSize = flags.paging.pageSize;
    flags.followOptions.interval = *interval;
    flags.followOptions.json = flags.json;
    if (given.changed("cursor-file") && flags.followOptions.cursorFile.empty()) {
        return invalidFlagValue("cursor-file", "", "want a file path");
    }
    // A span from --since alone ends at each poll's now, or new entries would fall outside it.
    if (given.changed("since") && !given.changed("until")) {
        flags.followOptions.refresh = [](pb::Audit::Log::ListRequest& request) {
            auto& range = *request.mutable_time_range()->mutable_range();
            if (range.size() == 2) range[1] = util::whenNow().time_since_epoch().count();
        };
    }
    return {};
}

util::Status runAuditLogFollow(App& app, const AuditLogFlags& flags) {
    auto start = loadLogRequest(app, flags.filters, TemplateListError::described);
    if (!start.ok()) return start.error();
    return followAuditLog(app, start->accessToken, std::move(start->request), flags.followOptions);
}

// A Manager that sends more entries than its total is believed on the entries.
uint64_t listedTotal(const pb::Audit::Log::List& reply) {
    return std::max<uint64_t>(reply.total(), reply.logs_size());
}

// The header of a listing, saying it shows showing entries, then the
// entries of reply.
void printLogs(std::ostream& out, const pb::Audit::Log::List& reply, uint64_t showing) {
    fmt::print(out, "\nTotal Logs: {} (Showing: {})\n\n", listedTotal(reply), showing);
    if (reply.logs().empty()) fmt::print(out, "No logs available under current filter.\n");
    for (const auto& entry : reply.logs()) printLogEntry(out, entry);
}

// --all as text: each page's entries printed as it arrives, under the
// header of the whole listing. One page is shown as without --all; the
// header of more counts on the total, and where the pages held another
// count a closing line says so.
template <typename CallPage>
util::Status printAllLogs(App& app, pb::Audit::Log::ListRequest request, uint64_t pageSize,
                          const CallPage& callPage) {
    uint64_t announced = 0;
    uint64_t shown = 0;
    const auto printFirst = [&](const pb::Audit::Log::List& first, bool more) {
        announced = more ? listedTotal(first) : first.logs_size();
        shown = first.logs_size();
        printLogs(app.out, first, announced);
        return pageWritten(app.out);
    };
    const auto printMore = [&](const Logs& logs) {
        for (const auto& entry : logs) printLogEntry(app.out, entry);
        shown += logs.size();
        return pageWritten(app.out);
    };
    util::Status walked =
        walkAllPages(std::move(request), pageSize, callPage, &pb::Audit::Log::List::mutable_logs, printFirst,
                     printMore, std::cerr, showWalkProgress(true));
    if (!walked.ok()) return walked;
    if (shown != announced) {
        fmt::print(app.out, "\nShowing: {}, not {}: the Manager's pages did not match its total\n", shown,
                   announced);
    }
    return {};
}

util::Status runAuditLog(App& app, const AuditLogFlags& flags) {
    auto start = loadLogRequest(app, flags.filters, TemplateListError::described);
    if (!start.ok()) return start.error();
    const auto callPage = [&](const pb::Audit::Log::ListRequest& pageRequest) {
        return callWithToken(app, start->accessToken, &ManagerClient::AuditListLogs, pageRequest,
                             "failed to get audit log details");
    };
    if (flags.paging.all) {
        if (flags.json) {
            return printAllPagesJson(app, std::move(start->request), flags.paging.pageSize, callPage,
                                     &pb::Audit::Log::List::mutable_logs);
        }
        return printAllLogs(app, std::move(start->request), flags.paging.pageSize, callPage);
    }

    auto reply =
        fetchPages(flags.paging, std::move(start->request), callPage, &pb::Audit::Log::List::mutable_logs);
    if (!reply.ok()) return reply.error();
    auto pages =
        checkPageRange(flags.paging, listedTotal(*reply), {.noneFound = "", .totalLabel = "Total logs"});
    if (!pages.ok()) return pages.error();
    if (flags.json) return printJson(app, *reply);

    printLogs(app.out, *reply, reply->logs_size());
    const uint64_t currentPage = reply->page() != 0 ? reply->page() : flags.paging.page;
    printPageLine(app.out, currentPage, *pages, flags.paging.pageSize);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuditLogCmd(App& app) {
    auto flags = std::make_shared<AuditLogFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "log", "Get audit logs",
        "Get log audit log details based on given time range. Filter by page, pagesize, username, usertypes,\n"
        "\t\tevent types, risk levels or timespan. Default page = 1, pagesize = 50, all filter = 'all'.\n"
        "\t\tDefault timespan is three days, start/end time should be 13-digit unix timestamp (milliseconds).\n"
        "\t\tNote: Time range must use millisecond-level timestamp (13 digits), e.g., 1761197787000");
    addLogFilterFlags(*cmd, flags->filters);
    cmd->registerFlagCompletion("template-id", completeAuditTemplateIds(app));
    addJsonFlag(*cmd, app, flags->json,
                "print the Manager's reply as JSON (with --all, page 1's reply holding every entry; "
                "with --follow, one entry per line)");
    addPageFlags(*cmd, flags->paging,
                 {.page = "page number",
                  .pageSize = "logs per page",
                  .all = "fetch every page and print all their logs (pages of --page-size, default 500; "
                         "as JSON, page 1's reply holding every log)"});
    cmd->flags().boolVar(
        &flags->follow, "follow", "f", false,
        "Keep printing new entries as they arrive, oldest first (the newest --page-size first; "
        "as JSON, one object per line) until interrupted");
    cmd->flags().stringVar(&flags->interval, "interval", "", "2s",
                           "With --follow, how often to ask for new entries (at least 1s)");
    cmd->flags().stringVar(&flags->followOptions.cursorFile, "cursor-file", "", "",
                           "With --follow, save the place of the latest entries printed to this file after "
                           "each entry, and resume after them when the file is there");
    cmd->registerFlagFileCompletion("cursor-file");
    cmd->addPreRun(
        [flags](cli::Command& self, const cli::Args&) { return checkFollowFlags(self.flags(), *flags); });
    cmd->addPreRun([&app, flags](cli::Command&, const cli::Args&) {
        return checkLogFilters(noticeOut(app, flags->json), flags->filters);
    });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) {
        return flags->follow ? runAuditLogFollow(app, *flags) : runAuditLog(app, *flags);
    };
    return cmd;
}

}  // namespace kova
