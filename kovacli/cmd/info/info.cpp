/*
 * Puts list-encryption, config and manager-version on the root, in that order.
 */
#include "cmd/info/info.h"

namespace kova {

void addManagerInfoCommands(cli::Command& root, App& app) {
    root.addCommand(newListEncryptionCmd(app));
    root.addCommand(newConfigCmd(app));
    root.addCommand(newManagerVersionCmd(app));
}

}  // namespace kova
