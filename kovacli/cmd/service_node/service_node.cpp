#include "cmd/service_node/service_node.h"

namespace kova {

// Registration order: delete, list, update, info, toggle, error-info, clear-error, version.
void addServiceNodeCommands(cli::Command& parent, App& app) {
    parent.addCommand(newServiceNodeDeleteCmd(app));
    parent.addCommand(newServiceNodeListCmd(app));
    parent.addCommand(newServiceNodeUpdateCmd(app));
    parent.addCommand(newServiceNodeInfoCmd(app));
    parent.addCommand(newServiceNodeToggleCmd(app));
    parent.addCommand(newServiceNodeErrorInfoCmd(app));
    parent.addCommand(newServiceNodeClearErrorCmd(app));
    parent.addCommand(newServiceNodeVersionCmd(app));
}

}  // namespace kova
