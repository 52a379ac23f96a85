// kovacli device rename: gives a user's device a new name.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/device/device.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

// One field per flag; all three are marked required below.
struct DeviceRenameFlags {
    std::string username;
    std::string deviceId;
    std::string newName;
};

// The three flags are copied into the request as typed, with no local checks. Any rejection comes
// back as the call's error, prefixed by "failed to rename device".
util::Status runDeviceRename(App& app, const DeviceRenameFlags& flags) {
    pb::Device::RenameRequest request;
    request.set_username(flags.username);
    request.set_device_id(flags.deviceId);
    request.set_new_device_name(flags.newName);
    auto reply = callAuthorized(app, &ManagerClient::DeviceRename, request, "failed to rename device");
    if (!reply.ok()) return reply.error();
    // The reply body is never read. Success means only that the call returned ok.
    fmt::print(app.out, "Device renamed successfully\n");
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newDeviceRenameCmd(App& app) {
    auto flags = std::make_shared<DeviceRenameFlags>();
    auto cmd = std::make_unique<cli::Command>("rename", "Rename device",
                                              "Rename device based on input username and device id");
    cmd->flags().stringVar(&flags->username, "username", "u", "", "Username to rename device");
    cmd->registerFlagCompletion("username", completeUsernames(app));
    cmd->flags().stringVar(&flags->deviceId, "device-id", "d", "", "Device ID to rename");
    cmd->flags().stringVar(&flags->newName, "new-name", "n", "", "New device name");
    // Required marks are placed after all three flags are declared, so the username, device ID and
    // new name must all be given.
    cmd->flags().markRequired("username");
    cmd->flags().markRequired("device-id");
    cmd->flags().markRequired("new-name");
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runDeviceRename(app, *flags); };
    return cmd;
}

}  // namespace kova
