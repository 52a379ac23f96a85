#include "manager/cmd/user_group_commands.h"

#include "manager/cmd/commands.h"

namespace kova {

// Registration order: create, delete, list, update.
void addUserGroupCommands(cli::Command& parent, App& app) {
    parent.addCommand(newCreateUserGroupCmd(app));
    parent.addCommand(newDeleteUserGroupCmd(app));
    parent.addCommand(newListUserGroupCmd(app));
    parent.addCommand(newUpdateUserGroupCmd(app));
}

}  // namespace kova
