// The `network` group: create, delete, update and list virtual networks.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

// Adds the group's commands to parent, in registration order.
void addNetworkCommands(cli::Command& parent, App& app);

std::unique_ptr<cli::Command> newNetworkCreateCmd(App& app);
std::unique_ptr<cli::Command> newNetworkDeleteCmd(App& app);
std::unique_ptr<cli::Command> newNetworkUpdateCmd(App& app);
std::unique_ptr<cli::Command> newNetworkListCmd(App& app);

}  // namespace kova
