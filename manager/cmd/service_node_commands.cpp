/*
 * Builds the service-node command group by calling each subcommand factory with the same App and
 * attaching every returned command to the given parent, so all subcommands share that App.
 */
#include "manager/cmd/service_node_commands.h"

#include "manager/cmd/commands.h"

namespace kova {

// Registration order: delete, list, update, info, toggle, error-info, clear-error, version.
void addServiceNodeCommands(cli::Command& parent, App& app) {
    parent.addCommand(newDeleteServiceNodeCmd(app));
    parent.addCommand(newListServiceNodeCmd(app));
    parent.addCommand(newUpdateServiceNodeCmd(app));
    parent.addCommand(newGetServiceNodeInfoCmd(app));
    parent.addCommand(newToggleServiceNodeCmd(app));
    parent.addCommand(newGetServiceNodeErrorInfoCmd(app));
    parent.addCommand(newClearServiceNodeErrorInfoCmd(app));
    parent.addCommand(newGetServiceNodeVersionCmd(app));
}

}  // namespace kova
