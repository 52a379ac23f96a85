// kovacli: the administrator's command-line client of the Manager.
#include <fcntl.h>
#include <grpc/grpc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/stderr_line.h"
#include "client/connection.h"
#include "cmd/root.h"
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
    return util::errorf("failed to write output: {}", std::strerror(error));
}

// The exit status; a failed command's own error, else a failed write of its
// output, is the one line on standard error.
int finish(const util::Status& status, util::FdOstream& out) {
    const util::Status written = outputWritten(out);
    const util::Status& failure = status.ok() ? written : status;
    if (failure.ok()) return 0;
    kova::printStderrLine(failure.error().message());
    return 1;
}

int run(int argc, char** argv, util::FdOstream& out) {
    kova::silenceGrpcLogging();

    std::vector<std::string> argWords(argv, argv + argc);
    const cli::Args args(argWords.begin() + 1, argWords.end());
    auto manager = cli::isCompletionRequest(args) ? kova::newCompletionConnection() : kova::newConnection(out);
    if (!manager.ok()) return finish(manager.error(), out);

    const kova::TokenStore tokens;
    kova::App app{**manager, tokens, std::cin, out};
    auto root = kova::newRootCmd(app);
    return finish(cli::execute(*root, args, out), out);
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write must fail with an error that the
    // command reports (and cleans up after), not kill the process midway
    // through saving the tokens or a batch file.
    std::signal(SIGXFSZ, SIG_IGN);
    holdClosedStdout();
    // Everything, the channel included, is released inside run(); then gRPC
    // is shut down and its threads joined before the process exits, so
    // nothing of it runs during static destruction.
    grpc_init();
    util::FdOstream out(STDOUT_FILENO);
    std::cin.tie(&out);  // a question shows before its answer is read
    int status = run(argc, argv, out);
    std::cin.tie(nullptr);
    grpc_shutdown_blocking();
    return status;
}
