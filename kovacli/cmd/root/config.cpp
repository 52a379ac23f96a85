// kovacli config: the Manager's global configuration.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/root/root_commands.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/json/output.h"

namespace kova {
namespace {

// Fetches the configuration with the session's authorization. With --json the reply is printed as
// JSON and the text block is skipped.
util::Status runConfig(App& app, bool json) {
    auto config = callAuthorized(app, &ManagerClient::ManagerGetConfiguration, pb::Empty(),
                                 "failed to get manager configuration");
    if (!config.ok()) return config.error();
    if (json) return printJson(app, *config);
    fmt::print(app.out, "\n=== Manager Configuration ===\n\n");
    fmt::print(app.out, "Device Limit Min: {}\n", config->device_limit_min());
    fmt::print(app.out, "Device Limit Max: {}\n", config->device_limit_max());
    // The device ID is a string from the Manager and goes through printEscaped; the two limits are
    // printed as plain numbers.
    printEscaped(app.out, "Device ID:        {}\n", config->device_id());
    fmt::print(app.out, "\n");
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newConfigCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>("config", "Get manager configuration",
                                              "Get global configuration of the manager");
    // Kept in a shared_ptr so the flag binding made by addJsonFlag and the run lambda refer to the
    // same bool for as long as the command exists.
    auto json = std::make_shared<bool>(false);
    addJsonFlag(*cmd, app, *json);
    cmd->run = [&app, json](cli::Command&, const cli::Args&) { return runConfig(app, *json); };
    return cmd;
}

}  // namespace kova
