// The auth group: sign-in and sign-out, tokens, passwords, second factors
// and the contact channels bound to an account.
#pragma once

#include <memory>

#include "cli/command.h"
#include "manager/cmd/app.h"

namespace kova {

// Each factory returns a new command that the caller owns, built around the App it is given;
// addAuthCommands registers all of them under the auth group.
std::unique_ptr<cli::Command> newRetrievePwdCmd(App& app);
std::unique_ptr<cli::Command> newLoginCmd(App& app);
std::unique_ptr<cli::Command> newLogoutCmd(App& app);
std::unique_ptr<cli::Command> newBindEmailCmd(App& app);
// The unbind-email command sends only the username, and the Manager finds the bound address
// itself.
std::unique_ptr<cli::Command> newUnbindEmailCmd(App& app);
std::unique_ptr<cli::Command> newSendCodeEmailCmd(App& app);
std::unique_ptr<cli::Command> newModifyPasswordCmd(App& app);
std::unique_ptr<cli::Command> newListLoginMethodsCmd(App& app);
std::unique_ptr<cli::Command> newListPhoneCountriesCmd(App& app);
std::unique_ptr<cli::Command> newSendCodePhoneCmd(App& app);
std::unique_ptr<cli::Command> newBindPhoneCmd(App& app);
// The unbind-phone command also names only the account.
std::unique_ptr<cli::Command> newUnbindPhoneCmd(App& app);
std::unique_ptr<cli::Command> newBindTotpCmd(App& app);
std::unique_ptr<cli::Command> newUnbindTotpCmd(App& app);
std::unique_ptr<cli::Command> newTotpQrcodeCmd(App& app);
std::unique_ptr<cli::Command> newMfaEnableCmd(App& app);
// Its command requires --username, completes it from admin usernames and switches off the
// second-factor requirement for that one account.
std::unique_ptr<cli::Command> newMfaDisableCmd(App& app);
std::unique_ptr<cli::Command> newRefreshTokenCmd(App& app);
std::unique_ptr<cli::Command> newLoginEmailCodeCmd(App& app);
std::unique_ptr<cli::Command> newLoginPhoneCodeCmd(App& app);
std::unique_ptr<cli::Command> newSetNewPasswordCmd(App& app);

}  // namespace kova
