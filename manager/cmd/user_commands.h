// The user command group: regular users and administrators.
#pragma once

#include <memory>

#include "cli/command.h"
#include "manager/cmd/app.h"

namespace kova {

// Each factory returns a new command owned by the caller. addUserCommands attaches them to the
// user group in this same declaration order.
std::unique_ptr<cli::Command> newCreateUserCmd(App& app);
std::unique_ptr<cli::Command> newCreateBatchCmd(App& app);
std::unique_ptr<cli::Command> newListAdminCmd(App& app);
std::unique_ptr<cli::Command> newDeleteUserCmd(App& app);
std::unique_ptr<cli::Command> newListUserCmd(App& app);
std::unique_ptr<cli::Command> newUpdateUserCmd(App& app);
std::unique_ptr<cli::Command> newGetRegularUserInfoCmd(App& app);
// Its run closure captures app by reference, so app must outlive the returned command.
std::unique_ptr<cli::Command> newGetAdminUserInfoCmd(App& app);
std::unique_ptr<cli::Command> newResetPasswordCmd(App& app);

}  // namespace kova
