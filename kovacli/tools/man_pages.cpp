// kovacli_man: writes the manual pages of kovacli's command tree into the
// directory named by its one argument. Runs at build time: the tree is built
// on a connection that is never made, since nothing is called.
#include <fmt/format.h>

#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/manpage.h"
#include "client/connection.h"
#include "cmd/root/root.h"
#include "version.h"

namespace {

int run(const std::string& dir) {
    kova::LazyConnection manager([] { return kova::connect({}).manager; });
    std::istringstream noInput;
    const kova::TokenStore tokens;
    kova::App app{manager, tokens, noInput, std::cout};
    auto root = kova::newRootCmd(app);
    const cli::ManHeader header{"1", fmt::format("kovacli {}", kova::kVersion), "kovacli Manual"};
    if (util::Status status = cli::writeManPages(*root, dir, header); !status.ok()) {
        fmt::print(stderr, "kovacli_man: {}\n", status.error());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fmt::print(stderr, "usage: kovacli_man DIR\n");
        return 2;
    }
    return run(argv[1]);
}
