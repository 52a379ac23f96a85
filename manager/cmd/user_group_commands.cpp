#include "manager/cmd/commands.h"

namespace kova {

// Registration order: create, delete, list, update.
void addUserGroupCommands(cli::Command& parent, App& app) {
    (void)parent;
    (void)app;
}

}  // namespace kova
