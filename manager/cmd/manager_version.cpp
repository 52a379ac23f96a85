// kovacli manager-version: the Manager's version and its update advice.
#include "manager/cmd/call.h"
#include "manager/cmd/info_commands.h"
#include "manager/cmd/json_output.h"
#include "manager/cmd/version_block.h"

namespace kova {
namespace {

util::Status runGetManagerVersion(App& app, bool json) {
    // The version call takes no parameters, so an empty message is sent.
    auto version =
        callAuthorized(app, &ManagerClient::ManagerGetVersion, pb::Empty(), "failed to get manager version");
    if (!version.ok()) return version.error();
    if (json) return printJSON(app, *version);
    // printVersionBlock writes the title and then the reply's version fields.
    printVersionBlock(app.out, "Manager Server Version Information", *version);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newManagerVersionCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>("manager-version", "Get manager server version",
                                              "Get manager server version information and check for updates");
    // --json writes into a shared bool that the run lambda later reads, so the parsed value is
    // still there after this factory returns.
    auto json = std::make_shared<bool>(false);
    addJSONFlag(*cmd, *json);
    cmd->run = [&app, json](cli::Command&, const cli::Args&) { return runGetManagerVersion(app, *json); };
    return cmd;
}

}  // namespace kova
