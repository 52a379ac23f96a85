#include "cmd/device/device.h"

namespace kova {

// Registration order: unbind, rename, list.
void addDeviceCommands(cli::Command& parent, App& app) {
    parent.addCommand(newDeviceUnbindCmd(app));
    parent.addCommand(newDeviceRenameCmd(app));
    parent.addCommand(newDeviceListCmd(app));
}

}  // namespace kova
