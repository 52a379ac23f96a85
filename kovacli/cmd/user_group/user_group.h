// The user-group command group: user groups and their access-control rule.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

// Adds the group's commands to parent, in registration order.
void addUserGroupCommands(cli::Command& parent, App& app);

std::unique_ptr<cli::Command> newUserGroupCreateCmd(App& app);
std::unique_ptr<cli::Command> newUserGroupDeleteCmd(App& app);
std::unique_ptr<cli::Command> newUserGroupListCmd(App& app);
std::unique_ptr<cli::Command> newUserGroupUpdateCmd(App& app);

}  // namespace kova
