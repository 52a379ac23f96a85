#include "cmd/network/network.h"

namespace kova {

// Registration order: create, delete, update, list.
void addNetworkCommands(cli::Command& parent, App& app) {
    parent.addCommand(newNetworkCreateCmd(app));
    parent.addCommand(newNetworkDeleteCmd(app));
    parent.addCommand(newNetworkUpdateCmd(app));
    parent.addCommand(newNetworkListCmd(app));
}

}  // namespace kova
