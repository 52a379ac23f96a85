// The user-group command group: user groups and their access-control rule.
#pragma once

#include <memory>

#include "cli/command.h"
#include "manager/cmd/app.h"

namespace kova {

std::unique_ptr<cli::Command> newCreateUserGroupCmd(App& app);
std::unique_ptr<cli::Command> newDeleteUserGroupCmd(App& app);
std::unique_ptr<cli::Command> newListUserGroupCmd(App& app);
std::unique_ptr<cli::Command> newUpdateUserGroupCmd(App& app);

}  // namespace kova
