#include "cmd/user_group/user_group.h"

namespace kova {

// Registration order: create, delete, list, update.
void addUserGroupCommands(cli::Command& parent, App& app) {
    parent.addCommand(newUserGroupCreateCmd(app));
    parent.addCommand(newUserGroupDeleteCmd(app));
    parent.addCommand(newUserGroupListCmd(app));
    parent.addCommand(newUserGroupUpdateCmd(app));
}

}  // namespace kova
