// kovacli device unbind: detaches a device from its user.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/device/device.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

// One field per flag; both are marked required below.
struct DeviceUnbindFlags {
    std::string username;
    std::string deviceId;
};

// Both flags go into the request unchanged, with nothing checked locally. A refusal is returned as
// the call's error with the "failed to unbind device" prefix.
util::Status runDeviceUnbind(App& app, const DeviceUnbindFlags& flags) {
    pb::Device::UnbindRequest request;
    request.set_username(flags.username);
    request.set_device_id(flags.deviceId);
    auto reply = callAuthorized(app, &ManagerClient::DeviceUnbind, request, "failed to unbind device");
    if (!reply.ok()) return reply.error();
    // Only the call's status is used; the reply contents are ignored.
    fmt::print(app.out, "Device unbinded successfully\n");
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newDeviceUnbindCmd(App& app) {
    auto flags = std::make_shared<DeviceUnbindFlags>();
    auto cmd = std::make_unique<cli::Command>("unbind", "Unbind device",
                                              "Unbind device based on input username and device id");
    cmd->flags().stringVar(&flags->username, "username", "u", "", "Username to unbind device");
    cmd->registerFlagCompletion("username", completeUsernames(app));
    cmd->flags().stringVar(&flags->deviceId, "device-id", "d", "", "Device ID to unbind");
    cmd->flags().markRequired("username");
    cmd->flags().markRequired("device-id");
    // app is captured by reference and flags by shared_ptr, so the parsed values survive until run
    // fires.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runDeviceUnbind(app, *flags); };
    return cmd;
}

}  // namespace kova
