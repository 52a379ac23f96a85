/*
 * Fills the network-group command: each factory builds one leaf command, and the parent owns it
 * once it is added.
 */
#include "manager/cmd/network_group_commands.h"

#include "manager/cmd/commands.h"

namespace kova {

// Registration order: create, delete, update, list.
void addNetworkGroupCommands(cli::Command& parent, App& app) {
    parent.addCommand(newCreateNetworkGroupCmd(app));
    parent.addCommand(newDeleteNetworkGroupCmd(app));
    parent.addCommand(newUpdateNetworkGroupCmd(app));
    parent.addCommand(newListNetworkGroupCmd(app));
}

}  // namespace kova
