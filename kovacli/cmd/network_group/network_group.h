// The `network-group` group: create, delete, update and list the named sets
// of networks that user groups are granted.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

// Adds the group's commands to parent, in registration order.
void addNetworkGroupCommands(cli::Command& parent, App& app);

std::unique_ptr<cli::Command> newNetworkGroupCreateCmd(App& app);
std::unique_ptr<cli::Command> newNetworkGroupDeleteCmd(App& app);
std::unique_ptr<cli::Command> newNetworkGroupUpdateCmd(App& app);
std::unique_ptr<cli::Command> newNetworkGroupListCmd(App& app);

}  // namespace kova
