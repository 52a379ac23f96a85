// kovacli manager-version: the Manager's version and its update advice.
#include "manager/cmd/call.h"
#include "manager/cmd/info_commands.h"
#include "manager/cmd/version_block.h"

namespace kova {
namespace {

util::Status runGetManagerVersion(App& app) {
    auto version =
        callAuthorized(app, &ManagerClient::ManagerGetVersion, pb::Empty(), "failed to get manager version");
    if (!version.ok()) return version.error();
    printVersionBlock(app.out, "Manager Server Version Information", *version);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newManagerVersionCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>("manager-version", "Get manager server version",
                                              "Get manager server version information and check for updates");
    cmd->run = [&app](cli::Command&, const cli::Args&) { return runGetManagerVersion(app); };
    return cmd;
}

}  // namespace kova
