// kovacli audit export-log: every matching audit entry, exported by the
// Manager, written to audit_log.txt in the working directory, to the file,
// device or FIFO --output names, or to standard output.
#include <fmt/ostream.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/filters.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"
#include "cmdutil/when_flag.h"
#include "text/escape.h"
#include "util/fd_ostream.h"
#include "util/file.h"
#include "util/terminal.h"

namespace kova {
namespace {

struct AuditExportLogFlags {
    LogFilterFlags filters;
    std::string output = "audit_log.txt";  // "-": standard output
};

constexpr std::string_view kStandardOutput = "-";

util::Status checkOutputFlag(const AuditExportLogFlags& flags) {
    if (!flags.output.empty()) return {};
    return invalidFlagValue("output", flags.output, "want a file path, or - for standard output");
}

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

// --output as an absolute, clean path; a relative one is taken from the
// working directory. A final "/" stays: it asks for a directory.
util::Result<std::string> exportPath(const std::string& output) {
    std::string path = output;
    if (output.front() != '/') {
        auto dir = workingDirectory();
        if (!dir.ok()) return dir.error();
        path = *dir + "/" + output;
    }
    std::string clean = util::cleanPath(path);
    if (output.ends_with('/') && !clean.ends_with('/')) clean += '/';
    return clean;
}

// Whether --output names standard output: "-", or one of its names, which
// --output takes as "-" (/dev/stdout, /dev/fd/1).
bool toStandardOutput(const std::string& output) {
    if (output == kStandardOutput) return true;
    auto path = exportPath(output);
    return path.ok() && util::namedDescriptor(*path) == STDOUT_FILENO;
}

// Writes the export to fd through write: at a terminal with its control
// characters escaped (line feeds and tabs kept), since anyone can put a
// title, a screen clear or a clipboard write into the audit log; anywhere
// else, its exact bytes.
template <typename Write>
util::Status writeShown(int fd, std::string_view content, Write write) {
    if (util::isTerminal(fd)) return write(text::escapeControls(content, text::EscapeMode::block));
    return write(content);
}

// The export alone, on standard output. One cut short is a failure, also
// where the reader went away: a truncated export is no success.
util::Status writeToStandardOutput(App& app, std::string_view content) {
    return writeShown(util::descriptorOf(app.out), content, [&app](std::string_view shown) -> util::Status {
        app.out << shown;
        if (const int error = util::flushError(app.out); error != 0) return util::outputError(error);
        return {};
    });
}

// An open descriptor's name (/dev/stderr), a device or FIFO is written into,
// never replaced, and nothing else in /dev is touched. Anything else gets a
// complete export or keeps the previous one, never a mix; and whatever is at
// the name is replaced, a link's target never written.
util::Status writeToPath(const std::string& path, std::string_view content) {
    auto inPlace = util::openInPlace(path);
    if (!inPlace.ok()) return inPlace.error();
    if (!inPlace->isOpen()) return util::replaceFile(path, content, 0644, util::ModeRule::keepExisting);
    const int fd = inPlace->get();
    return writeShown(fd, content, [&](std::string_view shown) {
        return util::writeAndClose(std::move(*inPlace), path, shown);
    });
}

util::Status writeExport(App& app, const std::string& path, std::string_view content) {
    if (util::Status written = writeToPath(path, content); !written.ok()) {
        return util::errorf("failed to write audit log to file: {}", written.error());
    }
    printEscaped(app.out, "Successfully exported log to file: {}\n", path);
    return {};
}

util::Status runAuditExportLog(App& app, const AuditExportLogFlags& flags) {
    // The template listing failure shows the call's whole status text here.
    auto start = loadLogRequest(app, flags.filters, TemplateListError::statusText);
    if (!start.ok()) return start.error();
    auto reply = callWithToken(app, start->accessToken, &ManagerClient::AuditExportLogs, start->request,
                               "failed to get audit log details");
    if (!reply.ok()) return reply.error();

    if (toStandardOutput(flags.output)) return writeToStandardOutput(app, reply->content());
    auto path = exportPath(flags.output);
    if (!path.ok()) return path.error();
    return writeExport(app, *path, reply->content());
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
    cmd->addPreRun([flags](cli::Command&, const cli::Args&) { return checkOutputFlag(*flags); });
    // With -o - (or /dev/stdout) standard output holds the export alone.
    cmd->addPreRun([&app, flags](cli::Command&, const cli::Args&) {
        return checkLogFilters(noticeOut(app, toStandardOutput(flags->output)), flags->filters);
    });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuditExportLog(app, *flags); };
    return cmd;
}

}  // namespace kova
