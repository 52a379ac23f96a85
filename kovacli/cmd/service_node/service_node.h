// The `service-node` group: the gateways that carry the networks. Nodes are
// never created here, only listed, inspected, changed, toggled and deleted.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

// Adds the group's commands to parent, in registration order.
void addServiceNodeCommands(cli::Command& parent, App& app);

std::unique_ptr<cli::Command> newServiceNodeDeleteCmd(App& app);
std::unique_ptr<cli::Command> newServiceNodeListCmd(App& app);
std::unique_ptr<cli::Command> newServiceNodeUpdateCmd(App& app);
std::unique_ptr<cli::Command> newServiceNodeInfoCmd(App& app);
std::unique_ptr<cli::Command> newServiceNodeToggleCmd(App& app);
std::unique_ptr<cli::Command> newServiceNodeErrorInfoCmd(App& app);
std::unique_ptr<cli::Command> newServiceNodeClearErrorCmd(App& app);
std::unique_ptr<cli::Command> newServiceNodeVersionCmd(App& app);

}  // namespace kova
