#include "manager/cmd/commands.h"

namespace kova {

// Registration order: unbind, rename, list.
void addDeviceCommands(cli::Command& parent, App& app) {
    (void)parent;
    (void)app;
}

}  // namespace kova
