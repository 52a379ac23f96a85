// kovacli manager-version: the Manager's version and its update advice.
// The upgrade steps are only shown, never run.
#include <fmt/ostream.h>

#include "manager/cmd/call.h"
#include "manager/cmd/info_commands.h"

namespace kova {
namespace {

// "Heading:" then "  - item" lines and an empty line; nothing for no items.
void printBulletSection(std::ostream& out, const char* heading,
                        const google::protobuf::RepeatedPtrField<std::string>& items) {
    if (items.empty()) return;
    fmt::print(out, "{}\n", heading);
    for (const auto& item : items) fmt::print(out, "  - {}\n", item);
    fmt::print(out, "\n");
}

void printSteps(std::ostream& out, const google::protobuf::RepeatedPtrField<pb::Version::Step>& steps) {
    if (steps.empty()) return;
    fmt::print(out, "Update Steps:\n");
    int number = 0;
    for (const auto& step : steps) {
        fmt::print(out, "  {}. {}\n", ++number, step.title());
        if (!step.content().empty()) fmt::print(out, "     {}\n", step.content());
        if (!step.bash().empty()) fmt::print(out, "     Command: {}\n", step.bash());
    }
    fmt::print(out, "\n");
}

util::Status runGetManagerVersion(App& app) {
    auto version =
        callAuthorized(app, &ManagerClient::ManagerGetVersion, pb::Empty(), "failed to get manager version");
    if (!version.ok()) return version.error();
    fmt::print(app.out, "\n=== Manager Server Version Information ===\n\n");
    fmt::print(app.out, "Need Update:     {}\n", version->need_update());
    fmt::print(app.out, "Current Version: {}\n", version->current_version());
    fmt::print(app.out, "Latest Version:  {}\n\n", version->latest_version());
    printBulletSection(app.out, "Features:", version->features());
    printSteps(app.out, version->steps());
    printBulletSection(app.out, "Notices:", version->notices());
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
