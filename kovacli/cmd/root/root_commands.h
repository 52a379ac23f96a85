// The root's own leaf commands: the CLI's version and the facts about the
// Manager itself.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

std::unique_ptr<cli::Command> newVersionCmd(App& app);
std::unique_ptr<cli::Command> newListEncryptionCmd(App& app);
std::unique_ptr<cli::Command> newConfigCmd(App& app);
std::unique_ptr<cli::Command> newManagerVersionCmd(App& app);

}  // namespace kova
