#include "cmd/network_group/network_group.h"

namespace kova {

// Registration order: create, delete, update, list.
void addNetworkGroupCommands(cli::Command& parent, App& app) {
    parent.addCommand(newNetworkGroupCreateCmd(app));
    parent.addCommand(newNetworkGroupDeleteCmd(app));
    parent.addCommand(newNetworkGroupUpdateCmd(app));
    parent.addCommand(newNetworkGroupListCmd(app));
}

}  // namespace kova
