// The command tree: the root command, its groups and every leaf command.
// Each group folder's header declares its add<Group>Commands and builders.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

std::unique_ptr<cli::Command> newRootCmd(App& app);

}  // namespace kova
