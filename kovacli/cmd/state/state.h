// The `state` group: the Manager's access setup as one YAML file that
// administrators keep in git (configuration as code).
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

// Adds the group's commands to parent, in registration order.
void addStateCommands(cli::Command& parent, App& app);

std::unique_ptr<cli::Command> newStateExportCmd(App& app);
std::unique_ptr<cli::Command> newStateValidateCmd(App& app);
std::unique_ptr<cli::Command> newStatePlanCmd(App& app);

}  // namespace kova
