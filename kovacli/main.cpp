// kovacli: the administrator's command-line client of the Manager.
#include <grpc/grpc.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmdutil/id_completion.h"
#include "client/connection.h"
#include "cmd/root.h"
#include "text/escape.h"

namespace {

// The one line the program writes on standard error: local date and time,
// then the message, ending in a line break. The message may carry the
// Manager's texts and typed names, so its control characters are escaped;
// its line feeds and tabs stay, for the messages that list suggestions or
// choices on lines of their own.
void printFatal(const std::string& message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
    std::string line = stamp + text::escapeControls(message, text::EscapeMode::block);
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int run(int argc, char** argv) {
    kova::silenceGrpcLogging();

    std::vector<std::string> argWords(argv, argv + argc);
    const cli::Args args(argWords.begin() + 1, argWords.end());
    auto client = cli::isCompletionRequest(args) ? kova::newCompletionClient() : kova::newClient(std::cout);
    if (!client.ok()) {
        std::cout.flush();
        printFatal(client.error().message());
        return 1;
    }

    const kova::TokenStore tokens;
    kova::App app{**client, tokens, std::cin, std::cout, argWords};
    auto root = kova::newRootCmd(app);
    util::Status status = cli::execute(*root, args, std::cout);
    std::cout.flush();
    if (!status.ok()) {
        printFatal(status.error().message());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write must fail with an error that the
    // command reports (and cleans up after), not kill the process midway
    // through saving the tokens or a batch file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Everything, the channel included, is released inside run(); then gRPC
    // is shut down and its threads joined before the process exits, so
    // nothing of it runs during static destruction.
    grpc_init();
    int status = run(argc, argv);
    grpc_shutdown_blocking();
    return status;
}
