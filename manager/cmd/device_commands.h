// The device command group: devices bound to a user account.
#pragma once

#include <memory>

#include "cli/command.h"
#include "manager/cmd/app.h"

namespace kova {

std::unique_ptr<cli::Command> newDeviceUnbindCmd(App& app);
std::unique_ptr<cli::Command> newDeviceRenameCmd(App& app);
std::unique_ptr<cli::Command> newDeviceListCmd(App& app);

}  // namespace kova
