#include "manager/cmd/commands.h"

namespace kova {

// Registration order: create, create-batch, admin-list, delete, list, create-access-control, info, admin-info, reset-pwd.
void addUserCommands(cli::Command& parent, App& app) {
    (void)parent;
    (void)app;
}

}  // namespace kova
