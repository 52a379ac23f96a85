// kovacli manager-version: the Manager's version and its update advice.
#include "client/call.h"
#include "cmd/root/root_commands.h"
#include "cmdutil/json/output.h"
#include "cmdutil/version_block.h"

namespace kova {
namespace {

// Fetches the version with the session's authorization. --json prints the reply as JSON; otherwise
// printVersionBlock lays it out under the given title.
util::Status runManagerVersion(App& app, bool json) {
    auto version =
        callAuthorized(app, &ManagerClient::ManagerGetVersion, pb::Empty(), "failed to get manager version");
    if (!version.ok()) return version.error();
    if (json) return printJson(app, *version);
    printVersionBlock(app.out, "Manager Server Version Information", *version);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newManagerVersionCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>("manager-version", "Get manager server version",
                                              "Get manager server version information and check for updates");
    // Shared with the run lambda so the bool that addJsonFlag binds stays alive with the command.
    auto json = std::make_shared<bool>(false);
    addJsonFlag(*cmd, app, *json);
    cmd->run = [&app, json](cli::Command&, const cli::Args&) { return runManagerVersion(app, *json); };
    return cmd;
}

}  // namespace kova
