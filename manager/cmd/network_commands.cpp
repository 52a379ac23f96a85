#include "manager/cmd/network_commands.h"

#include "manager/cmd/commands.h"

namespace kova {

// Registration order: create, delete, update, list.
void addNetworkCommands(cli::Command& parent, App& app) {
    parent.addCommand(newCreateNetworkCmd(app));
    parent.addCommand(newDeleteNetworkCmd(app));
    parent.addCommand(newUpdateNetworkCmd(app));
    parent.addCommand(newListNetworkCmd(app));
}

}  // namespace kova
