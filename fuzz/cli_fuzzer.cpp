// The whole command line, end to end, over the real command tree: the input
// is the argument words, separated by NUL bytes. Parsing, help, completion,
// pre-run checks, required flags and run steps all run. The Manager client
// is a real stub on a channel to a socket that does not exist, so every call
// fails at once and nothing leaves the machine; the token file lives in a
// scratch directory, never in the user's own.
#include <grpcpp/grpcpp.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "client/connection.h"
#include "client/token_store.h"
#include "cmd/root/root.h"

namespace {

std::unique_ptr<kova::LazyConnection> gManager;
// The default store: the environment points it at the scratch config directory.
const kova::TokenStore gTokens;

// The scratch home: config directory, token file and the dead socket.
std::string makeScratchDir() {
    char pattern[] = "/tmp/kovacli-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

std::vector<std::string> splitWords(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string home = makeScratchDir();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    // A signed-in session, so run steps get as far as their Manager calls.
    if (auto saved = gTokens.save({"fuzz-access-token", "fuzz-refresh-token"}); !saved.ok()) {
        std::fprintf(stderr, "%s\n", saved.error().message().c_str());
        std::abort();
    }
    kova::silenceGrpcLogging();
    const std::string target = "unix:" + home + "/no-manager.sock";
    gManager = std::make_unique<kova::LazyConnection>([target] {
        return std::make_unique<kova::ManagerConnection>(
            kova::ConnectionOptions{.target = target},
            grpc::CreateChannel(target, grpc::InsecureChannelCredentials()));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> argv = {"kovacli"};
    if (size > 0) {
        for (auto& word : splitWords(data, size)) argv.push_back(std::move(word));
    }
    // A --jq expression is libjq's to compile and run, and a filter may run
    // for ever (repeat(.)): jq_fuzzer covers our side of it.
    for (const std::string& word : argv) {
        if (word.starts_with("--jq")) return 0;
    }
    std::istringstream in;
    std::ostringstream out;
    kova::App app{*gManager, gTokens, in, out};
    // Flag records keep what a parse stored in them: a fresh tree per line.
    auto root = kova::newRootCmd(app);
    (void)cli::execute(*root, cli::Args(argv.begin() + 1, argv.end()), out);
    return 0;
}
