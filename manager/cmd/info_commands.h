// Root-level commands that show facts about the Manager itself.
#pragma once

#include <memory>

#include "cli/command.h"
#include "manager/cmd/app.h"

namespace kova {

std::unique_ptr<cli::Command> newListEncryptionCmd(App& app);
std::unique_ptr<cli::Command> newConfigCmd(App& app);
std::unique_ptr<cli::Command> newManagerVersionCmd(App& app);

}  // namespace kova
