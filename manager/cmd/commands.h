// Builders of the leaf commands, one per command file.
#pragma once

#include <memory>

#include "cli/command.h"
#include "manager/cmd/app.h"

namespace kova {

std::unique_ptr<cli::Command> newVersionCmd(App& app);

}  // namespace kova
