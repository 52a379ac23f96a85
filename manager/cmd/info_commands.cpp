/*
 * Adds the three Manager-information commands straight onto the root, not into a group.
 */
#include "manager/cmd/info_commands.h"

#include "manager/cmd/commands.h"

namespace kova {

void addManagerInfoCommands(cli::Command& root, App& app) {
    root.addCommand(newListEncryptionCmd(app));
    root.addCommand(newConfigCmd(app));
    root.addCommand(newManagerVersionCmd(app));
}

}  // namespace kova
