// The `network-group` group: create, delete, update and list the named sets
// of networks that user groups are granted.
#pragma once

#include <memory>

#include "cli/command.h"
#include "manager/cmd/app.h"

namespace kova {

std::unique_ptr<cli::Command> newCreateNetworkGroupCmd(App& app);
std::unique_ptr<cli::Command> newDeleteNetworkGroupCmd(App& app);
std::unique_ptr<cli::Command> newUpdateNetworkGroupCmd(App& app);
std::unique_ptr<cli::Command> newListNetworkGroupCmd(App& app);

}  // namespace kova
