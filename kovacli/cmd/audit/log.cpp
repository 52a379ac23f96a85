// kovacli audit log: a page of audit entries (or all of them), each as a
// block of labelled lines (every field on one line), filtered by flags or by
// a saved template.
#include <fmt/ostream.h>

#include <algorithm>

#include "cmd/audit/audit.h"
#include "cmd/audit/filters.h"
#include "cmd/audit/format.h"
#include "client/call.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json_output.h"
#include "cmdutil/paging.h"

namespace kova {
namespace {

struct AuditLogFlags {
    PageFlags paging;
    LogFilterFlags filters;
    bool json = false;
};

void printEntry(std::ostream& out, const pb::Audit::Log::Info& entry) {
    fmt::print(out, "{}\n", std::string(50, '-'));
    printEscaped(out, "ID: {}\n", entry.id());
    printEscaped(out, "DEVICE: {} | VIRTUAL IP: {}\n", entry.device(), entry.virtual_ip());
    printEscaped(out, "USERNAME: {} | USER TYPE: {}\n", entry.username(), joinList(entry.user_types()));
    printEscaped(out, "OPERATION: {} | OBJECT: {}\n", entry.operation(), entry.object());
    printEscaped(out, "EVENT TYPE: {} | RISK LEVEL: {}\n", joinList(entry.event_types()),
                 joinList(entry.risk_levels()));
    printEscaped(out, "OPERATION RESULT: {}\n", entry.operation_result());
    printEscaped(out, "OVERVIEW: {}\n", entry.overview());
    // The detail too stays on its line: outsiders can put text into it, and
    // a line feed of theirs would start a forged entry.
    printEscaped(out, "DETAIL: {}\n", entry.detail());
    printEscaped(out, "LOG TIME: {}\n", formatLogTime(entry.log_time()));
}

util::Status runAuditLog(App& app, const AuditLogFlags& flags) {
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    auto request = buildLogRequest(app, tokens->accessToken, flags.filters, TemplateListError::described);
    if (!request.ok()) return request.error();
    const auto callPage = [&](const pb::Audit::Log::ListRequest& pageRequest) {
        return callWithToken(app, tokens->accessToken, &ManagerClient::AuditListLogs, pageRequest,
                             "failed to get audit log details");
    };
    auto reply = fetchPages(flags.paging, std::move(*request), callPage, &pb::Audit::Log::List::mutable_logs);
    if (!reply.ok()) return reply.error();

    // A Manager that sends more entries than its total is believed on the entries.
    const uint64_t displayTotal = std::max<uint64_t>(reply->total(), reply->logs_size());
    auto pages = checkPageRange(flags.paging, displayTotal, {.noneFound = "", .totalLabel = "Total logs"});
    if (!pages.ok()) return pages.error();
    if (flags.json) return printJson(app, *reply);

    fmt::print(app.out, "\nTotal Logs: {} (Showing: {})\n\n", displayTotal, reply->logs_size());
    if (reply->logs().empty()) fmt::print(app.out, "No logs available under current filter.\n");
    for (const auto& entry : reply->logs()) printEntry(app.out, entry);
    // Every page (--all) is one listing: no page line.
    if (flags.paging.all) return {};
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
    addJsonFlag(*cmd, flags->json, "print the Manager's reply (the page of log entries) as JSON");
    addPageFlags(*cmd, flags->paging,
                 {.page = "page number",
                  .pageSize = "logs per page",
                  .all = "fetch every page and print all their logs (pages of --page-size, default 500; "
                         "as JSON, page 1's reply holding every log)"});
    cmd->addPreRun([&app, flags](cli::Command&, const cli::Args&) {
        return checkLogFilters(noticeOut(app, flags->json), flags->filters);
    });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuditLog(app, *flags); };
    return cmd;
}

}  // namespace kova
