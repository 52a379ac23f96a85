// kovacli audit export-log: every matching audit entry, exported by the
// Manager, written to audit_log.txt in the working directory.
#include <fmt/ostream.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "cmd/audit/audit.h"
#include "cmd/audit/filters.h"
#include "client/call.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "util/file.h"

namespace kova {
namespace {

struct AuditExportLogFlags {
    LogFilterFlags filters;
};

util::Result<std::string> workingDirectory() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            std::string reason = std::strerror(errno);
            reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
            return util::errorf("failed to get working directory: getwd: {}", reason);
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.c_str());
}

util::Status runAuditExportLog(App& app, const AuditExportLogFlags& flags) {
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    // The template listing failure shows the call's whole status text here.
    auto request = buildLogRequest(app, tokens->accessToken, flags.filters, TemplateListError::statusText);
    if (!request.ok()) return request.error();
    auto reply = callWithToken(app, tokens->accessToken, &ManagerClient::AuditExportLogs, *request,
                               "failed to get audit log details");
    if (!reply.ok()) return reply.error();

    auto dir = workingDirectory();
    if (!dir.ok()) return dir.error();
    const std::string path = util::cleanPath(*dir + "/audit_log.txt");
    // A complete export or the previous one, never a mix; and whatever is at
    // the name is replaced, a link's target never written.
    if (util::Status written = util::replaceFile(path, reply->content(), 0644, util::ModeRule::keepExisting);
        !written.ok()) {
        return util::errorf("failed to write audit log to file: {}", written.error());
    }
    printEscaped(app.out, "Successfully exported log to file: {}\n", path);
    return {};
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
    cmd->addPreRun([&app, flags](cli::Command&, const cli::Args&) { return checkLogFilters(app.out, flags->filters); });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuditExportLog(app, *flags); };
    return cmd;
}

}  // namespace kova
