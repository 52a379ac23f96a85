// The command tree's parts: each group file adds its leaf commands to the
// group command it is given, one line per command, in registration order.
#pragma once

#include <memory>

#include "cli/command.h"
#include "manager/cmd/app.h"

namespace kova {

std::unique_ptr<cli::Command> newVersionCmd(App& app);

void addUserCommands(cli::Command& parent, App& app);
void addAuthCommands(cli::Command& parent, App& app);
void addDeviceCommands(cli::Command& parent, App& app);
void addUserGroupCommands(cli::Command& parent, App& app);
void addNetworkCommands(cli::Command& parent, App& app);
void addNetworkGroupCommands(cli::Command& parent, App& app);
void addServiceNodeCommands(cli::Command& parent, App& app);
void addAuditCommands(cli::Command& parent, App& app);
void addManagerInfoCommands(cli::Command& parent, App& app);

}  // namespace kova
