// The device command group: devices bound to a user account.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

// Adds the group's commands to parent, in registration order.
void addDeviceCommands(cli::Command& parent, App& app);

std::unique_ptr<cli::Command> newDeviceUnbindCmd(App& app);
std::unique_ptr<cli::Command> newDeviceRenameCmd(App& app);
std::unique_ptr<cli::Command> newDeviceListCmd(App& app);

}  // namespace kova
