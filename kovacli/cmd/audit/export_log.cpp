// kovacli audit export-log: every matching audit entry, exported by the
// Manager, written to audit_log.txt in the working directory, to the file,
// device or FIFO --output names, or to standard output.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/filters.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"
#include "cmdutil/output_file.h"

namespace kova {
namespace {

struct AuditExportLogFlags {
    LogFilterFlags filters;
    std::string output = "audit_log.txt";  // "-": standard output
};

util::Status runAuditExportLog(App& app, const AuditExportLogFlags& flags) {
    // The template listing failure shows the call's whole status text here.
    auto start = loadLogRequest(app, flags.filters, TemplateListError::statusText);
    if (!start.ok()) return start.error();
    auto reply = callWithToken(app, start->accessToken, &ManagerClient::AuditExportLogs, start->request,
                               "failed to get audit log details");
    if (!reply.ok()) return reply.error();

    return writeOutput(app, flags.output, reply->content(),
                       {.failure = "failed to write audit log to file", .what = "log"});
}

}  // namespace

std::unique_ptr<cli::Command> newAuditExportLogCmd(App& app) {
    auto flags = std::make_shared<AuditExportLogFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "export-log", "Export audit logs",
        "Export all audit log details to a file based on given time range. Filter by username, user types,\n"
        "\t\tevent types, risk levels or timespan. All filter defaults to 'all'.\n"
        "\t\tDefault timespan is three days, start/end time should be 13-digit unix timestamp (milliseconds).\n"
        "\t\tNote: Time range must use millisecond-level timestamp (13 digits), e.g., 1761197787000");
    addLogFilterFlags(*cmd, flags->filters);
    cmd->registerFlagCompletion("template-id", completeAuditTemplateIds(app));
    cmd->flags().stringVar(&flags->output, "output", "o", "audit_log.txt",
                           "File to write the export to (relative to the working directory); - writes the "
                           "export alone to standard output");
    cmd->registerFlagFileCompletion("output");
    cmd->addPreRun([flags](cli::Command&, const cli::Args&) { return checkOutputFlag(flags->output); });
    // With -o - (or /dev/stdout) standard output holds the export alone.
    cmd->addPreRun([&app, flags](cli::Command&, const cli::Args&) {
        return checkLogFilters(noticeOut(app, toStandardOutput(flags->output)), flags->filters);
    });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuditExportLog(app, *flags); };
    return cmd;
}

}  // namespace kova
