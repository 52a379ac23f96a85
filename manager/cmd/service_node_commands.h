// The `service-node` group: the gateways that carry the networks. Nodes are
// never created here, only listed, inspected, changed, toggled and deleted.
#pragma once

#include <memory>

#include "cli/command.h"
#include "manager/cmd/app.h"

namespace kova {

std::unique_ptr<cli::Command> newDeleteServiceNodeCmd(App& app);
std::unique_ptr<cli::Command> newListServiceNodeCmd(App& app);
std::unique_ptr<cli::Command> newUpdateServiceNodeCmd(App& app);
std::unique_ptr<cli::Command> newGetServiceNodeInfoCmd(App& app);
std::unique_ptr<cli::Command> newToggleServiceNodeCmd(App& app);
std::unique_ptr<cli::Command> newGetServiceNodeErrorInfoCmd(App& app);
std::unique_ptr<cli::Command> newClearServiceNodeErrorInfoCmd(App& app);
std::unique_ptr<cli::Command> newGetServiceNodeVersionCmd(App& app);

}  // namespace kova
