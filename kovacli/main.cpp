// kovacli: the administrator's command-line client of the Manager.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "client/connection.h"
#include "cmd/root/root.h"
#include "cmdutil/stderr_line.h"
#include "text/escape.h"
#include "util/fd_ostream.h"

namespace {

// With standard output closed, the first file opened would take descriptor 1
// and receive the output. A read-only /dev/null held there instead makes
// every write fail (EBADF), and the failure is reported.
void holdClosedStdout() {
    if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return;
    // The lowest free descriptor is taken: with standard input closed too,
    // the first /dev/null becomes standard input (which reads as empty).
    if (::open("/dev/null", O_RDONLY) == STDIN_FILENO) ::open("/dev/null", O_RDONLY);
}

// Output that did not reach standard output is an error, except that a
// reader that went away ends the run quietly, as SIGPIPE does.
util::Status outputWritten(util::FdOstream& out) {
    const int error = out.flushError();
    if (error == 0 || error == EPIPE) return {};
    return util::outputError(error);
}

// The exit status; a failed command's own error, else a failed write of its
// output, is the one line on standard error. successStatus: the command's
// status when nothing failed.
int finish(const util::Status& status, util::FdOstream& out, int successStatus = 0) {
    const util::Status written = outputWritten(out);
    const util::Status& failure = status.ok() ? written : status;
    if (failure.ok()) return successStatus;
    kova::printStderrLine(failure.error().message());
    return 1;
}

// Each failed attempt to create the channel, as two lines on standard output.
void printFailedAttempts(const std::vector<util::Error>& failures, std::ostream& out) {
    for (size_t i = 0; i < failures.size(); ++i) {
        const std::string reason = text::escapeControls(failures[i].message(), text::EscapeMode::line);
        out << "grpc init error " << reason << '\n';
        out << "Connection attempt " << i + 1 << " failed: " << reason << '\n';
    }
}

// How the connection is made on the first call. A command's settings are
// checked now, before anything else; completion stays silent.
util::Result<kova::LazyConnection::Connect> connector(const cli::Args& args, std::ostream& out) {
    if (cli::isCompletionRequest(args)) return kova::LazyConnection::Connect(kova::completionConnection);
    auto options = kova::commandConnectionOptions();
    if (!options.ok()) return options.error();
    return kova::LazyConnection::Connect([options = *options, &out] {
        kova::Connected connected = kova::connect(options);
        printFailedAttempts(connected.failures, out);
        return std::move(connected.manager);
    });
}

int run(int argc, char** argv, util::FdOstream& out) {
    kova::silenceGrpcLogging();

    std::vector<std::string> argWords(argv, argv + argc);
    const cli::Args args(argWords.begin() + 1, argWords.end());
    auto connect = connector(args, out);
    if (!connect.ok()) return finish(connect.error(), out);

    kova::LazyConnection manager(std::move(*connect));
    const kova::TokenStore tokens;
    kova::App app{manager, tokens, std::cin, out};
    auto root = kova::newRootCmd(app);
    util::Status status = cli::execute(*root, args, out);
    if (util::Status filtered = app.takeOutputFailure(); !filtered.ok()) status = std::move(filtered);
    return finish(status, out, app.successStatus);
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write must fail with an error that the
    // command reports (and cleans up after), not kill the process midway
    // through saving the tokens or a batch file.
    std::signal(SIGXFSZ, SIG_IGN);
    holdClosedStdout();
    util::FdOstream out(STDOUT_FILENO);
    std::cin.tie(&out);  // a question shows before its answer is read
    // The connection goes at the end of run(), with gRPC when a call started
    // it: nothing of gRPC runs during static destruction.
    int status = run(argc, argv, out);
    std::cin.tie(nullptr);
    return status;
}
