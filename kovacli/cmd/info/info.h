// Root-level commands that show facts about the Manager itself.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

// Adds the Manager information commands to the root.
void addManagerInfoCommands(cli::Command& root, App& app);

std::unique_ptr<cli::Command> newVersionCmd(App& app);
std::unique_ptr<cli::Command> newListEncryptionCmd(App& app);
std::unique_ptr<cli::Command> newConfigCmd(App& app);
std::unique_ptr<cli::Command> newManagerVersionCmd(App& app);

}  // namespace kova
