/*
 * Defines the version command, which makes no server call and only prints the kCliVersion value
 * from root.h to app.out.
 */
#include <ostream>

#include "manager/cmd/commands.h"
#include "manager/cmd/root.h"

namespace kova {
namespace {

util::Status runGetVersion(App& app) {
    app.out << "Current manager CLI version: " << kCliVersion << '\n';
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newVersionCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>("version", "Get version", "Get current manager version and other info.");
    cmd->run = [&app](cli::Command&, const cli::Args&) { return runGetVersion(app); };
    return cmd;
}

}  // namespace kova
