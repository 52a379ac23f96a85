// The `network` group: create, delete, update and list virtual networks.
#pragma once

#include <memory>

#include "cli/command.h"
#include "manager/cmd/app.h"

namespace kova {

std::unique_ptr<cli::Command> newCreateNetworkCmd(App& app);
std::unique_ptr<cli::Command> newDeleteNetworkCmd(App& app);
std::unique_ptr<cli::Command> newUpdateNetworkCmd(App& app);
std::unique_ptr<cli::Command> newListNetworkCmd(App& app);

}  // namespace kova
