// The user command group: regular users and administrators.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

// Adds the group's commands to parent, in registration order.
void addUserCommands(cli::Command& parent, App& app);

std::unique_ptr<cli::Command> newUserCreateCmd(App& app);
std::unique_ptr<cli::Command> newUserCreateBatchCmd(App& app);
std::unique_ptr<cli::Command> newUserAdminListCmd(App& app);
std::unique_ptr<cli::Command> newUserDeleteCmd(App& app);
std::unique_ptr<cli::Command> newUserListCmd(App& app);
std::unique_ptr<cli::Command> newUserCreateAccessControlCmd(App& app);
std::unique_ptr<cli::Command> newUserInfoCmd(App& app);
std::unique_ptr<cli::Command> newUserAdminInfoCmd(App& app);
std::unique_ptr<cli::Command> newUserResetPwdCmd(App& app);
std::unique_ptr<cli::Command> newUserUpdateCmd(App& app);
std::unique_ptr<cli::Command> newUserImportCmd(App& app);

}  // namespace kova
