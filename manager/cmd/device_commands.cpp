#include "manager/cmd/device_commands.h"

#include "manager/cmd/commands.h"

namespace kova {

// Registration order: unbind, rename, list.
void addDeviceCommands(cli::Command& parent, App& app) {
    parent.addCommand(newDeviceUnbindCmd(app));
    parent.addCommand(newDeviceRenameCmd(app));
    parent.addCommand(newDeviceListCmd(app));
}

}  // namespace kova
