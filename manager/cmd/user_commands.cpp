#include "manager/cmd/user_commands.h"

#include "manager/cmd/commands.h"

namespace kova {

// Registration order: create, create-batch, admin-list, delete, list, create-access-control, info, admin-info, reset-pwd.
void addUserCommands(cli::Command& parent, App& app) {
    parent.addCommand(newCreateUserCmd(app));
    parent.addCommand(newCreateBatchCmd(app));
    parent.addCommand(newListAdminCmd(app));
    parent.addCommand(newDeleteUserCmd(app));
    parent.addCommand(newListUserCmd(app));
    parent.addCommand(newUpdateUserCmd(app));
    parent.addCommand(newGetRegularUserInfoCmd(app));
    parent.addCommand(newGetAdminUserInfoCmd(app));
    parent.addCommand(newResetPasswordCmd(app));
}

}  // namespace kova
