#include "cmdutil/output_file.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "cmdutil/escaped_print.h"
#include "cmdutil/when_flag.h"
#include "text/escape.h"
#include "util/fd_ostream.h"
#include "util/file.h"
#include "util/terminal.h"

namespace kova {
namespace {

constexpr std::string_view kStandardOutput = "-";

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

// Writes the export to fd through write: at a terminal with its control
// characters escaped (line feeds and tabs kept), since what an export holds
// may come from anyone (a title, a screen clear or a clipboard write in the
// audit log); anywhere else, its exact bytes.
template <typename Write>
util::Status writeShown(int fd, std::string_view content, Write write) {
    if (util::isTerminal(fd)) return write(text::escapeControls(content, text::EscapeMode::block));
    return write(content);
}

// --output as an absolute, clean path; a relative one is taken from the
// working directory. A final "/" stays: it asks for a directory.
util::Result<std::string> outputPath(const std::string& output) {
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

// The export alone, on standard output.
util::Status writeToStandardOutput(App& app, std::string_view content) {
    return writeShown(util::descriptorOf(app.out), content, [&app](std::string_view shown) -> util::Status {
        app.out << shown;
        if (const int error = util::flushError(app.out); error != 0) return util::outputError(error);
        return {};
    });
}

// An open descriptor's name, a device or FIFO is written into; anything
// else is replaced whole.
util::Status writeToPath(const std::string& path, std::string_view content) {
    auto inPlace = util::openInPlace(path);
    if (!inPlace.ok()) return inPlace.error();
    if (!inPlace->isOpen()) return util::replaceFile(path, content, 0644, util::ModeRule::keepExisting);
    const int fd = inPlace->get();
    return writeShown(fd, content, [&](std::string_view shown) {
        return util::writeAndClose(std::move(*inPlace), path, shown);
    });
}

}  // namespace

util::Status checkOutputFlag(const std::string& output) {
    if (!output.empty()) return {};
    return invalidFlagValue("output", output, "want a file path, or - for standard output");
}

bool toStandardOutput(const std::string& output) {
    if (output == kStandardOutput) return true;
    auto path = outputPath(output);
    return path.ok() && util::namedDescriptor(*path) == STDOUT_FILENO;
}

util::Status writeOutput(App& app, const std::string& output, std::string_view content,
                         const OutputWords& words) {
    if (toStandardOutput(output)) return writeToStandardOutput(app, content);
    auto path = outputPath(output);
    if (!path.ok()) return path.error();
    if (util::Status written = writeToPath(*path, content); !written.ok()) {
        return util::errorf("{}: {}", words.failure, written.error());
    }
    printEscaped(app.out, "Successfully exported {} to file: {}\n", words.what, *path);
    return {};
}

}  // namespace kova
