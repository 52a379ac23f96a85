// kovacli device list: the devices bound to one user.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/device/device.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

// Parsed flag values, shared through a shared_ptr between the flag parser and the run callback.
struct DeviceListFlags {
    std::string username;
    bool json = false;
};

util::Status runDeviceList(App& app, const DeviceListFlags& flags) {
    pb::User::Username request;
    request.set_username(flags.username);
    auto reply = callAuthorized(app, &ManagerClient::DeviceList, request, "failed to get device list");
    if (!reply.ok()) return reply.error();
    // With --json the reply is printed as JSON and the function returns, so neither the table nor
    // the total line appears.
    if (flags.json) return printJson(app, *reply);

    Table table(app.out, kListTable, RowEnd::tab);
    table.header({"DEVICEID", "NAME", "DEVICEOS", "TYPE"});
    for (const auto& device : reply->devices()) {
        // Each row takes the four fields of device_info in header order.
        const auto& info = device.device_info();  // an absent one reads as empty
        table.row(info.id(), info.name(), info.os(), info.type());
    }
    table.flush();
    // The total counts the devices in this reply and follows the table. With zero devices the
    // output is the header row followed by "Total: 0".
    fmt::print(app.out, "Device list: \n Total: {} \n", reply->devices().size());
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newDeviceListCmd(App& app) {
    auto flags = std::make_shared<DeviceListFlags>();
    auto cmd =
        std::make_unique<cli::Command>("list", "Get device list", "Get device list based on input username");
    cmd->flags().stringVar(&flags->username, "username", "u", "", "Username to get device list");
    cmd->flags().markRequired("username");
    // Completion offers usernames from completeUsernames, not the administrator list the auth
    // commands use.
    cmd->registerFlagCompletion("username", completeUsernames(app));
    addJsonFlag(*cmd, app, flags->json);
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runDeviceList(app, *flags); };
    return cmd;
}

}  // namespace kova
