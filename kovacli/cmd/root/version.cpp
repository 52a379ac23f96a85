/*
 * Defines the root version command, which prints the CLI's compile-time kVersion to the app's
 * output and never contacts the Manager.
 */
#include "version.h"

#include <ostream>

#include "cmd/root/root_commands.h"

namespace kova {
namespace {

util::Status runVersion(App& app) {
    app.out << "Current manager CLI version: " << kVersion << '\n';
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newVersionCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>("version", "Get version",
                                              "Get current manager version and other info.");
    // The lambda captures app by reference, so app must outlive the command.
    cmd->run = [&app](cli::Command&, const cli::Args&) { return runVersion(app); };
    return cmd;
}

}  // namespace kova
