#include "cmd/user/user.h"

namespace kova {

// Registration order: create, create-batch, admin-list, delete, list, create-access-control, info,
// admin-info, reset-pwd, update, import.
void addUserCommands(cli::Command& parent, App& app) {
    parent.addCommand(newUserCreateCmd(app));
    parent.addCommand(newUserCreateBatchCmd(app));
    parent.addCommand(newUserAdminListCmd(app));
    parent.addCommand(newUserDeleteCmd(app));
    parent.addCommand(newUserListCmd(app));
    parent.addCommand(newUserCreateAccessControlCmd(app));
    parent.addCommand(newUserInfoCmd(app));
    parent.addCommand(newUserAdminInfoCmd(app));
    parent.addCommand(newUserResetPwdCmd(app));
    parent.addCommand(newUserUpdateCmd(app));
    parent.addCommand(newUserImportCmd(app));
}

}  // namespace kova
