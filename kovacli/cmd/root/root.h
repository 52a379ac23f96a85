// The command tree: the root command, its own commands, the groups and,
// added when first needed, each group's commands. Each group folder's header
// declares its add<Group>Commands and builders.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

std::unique_ptr<cli::Command> newRootCmd(App& app);

}  // namespace kova
