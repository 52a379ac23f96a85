// The auth group: sign-in and sign-out, tokens, passwords, second factors
// and the contact channels bound to an account.
#pragma once

#include <memory>

#include "cli/command.h"
#include "client/app.h"

namespace kova {

// Adds the group's commands to parent, in registration order.
void addAuthCommands(cli::Command& parent, App& app);

// Each factory returns a new, unattached command. The bind and login commands capture app by
// reference in their run callbacks, so the App must outlive them.
std::unique_ptr<cli::Command> newAuthRetrievePwdCmd(App& app);
// Refuses to start when the tokens could not be saved, before the password is sent.
std::unique_ptr<cli::Command> newAuthLoginCmd(App& app);
std::unique_ptr<cli::Command> newAuthLogoutCmd(App& app);
// Sends a code to the address unless --code is given, then binds with that code.
std::unique_ptr<cli::Command> newAuthBindEmailCmd(App& app);
std::unique_ptr<cli::Command> newAuthUnbindEmailCmd(App& app);
std::unique_ptr<cli::Command> newAuthSendCodeEmailCmd(App& app);
std::unique_ptr<cli::Command> newAuthModifyPasswordCmd(App& app);
// Calls without loading or passing an access token.
std::unique_ptr<cli::Command> newAuthListLoginMethodsCmd(App& app);
// Also calls without loading or passing an access token.
std::unique_ptr<cli::Command> newAuthListPhoneCountriesCmd(App& app);
std::unique_ptr<cli::Command> newAuthSendCodePhoneCmd(App& app);
std::unique_ptr<cli::Command> newAuthBindPhoneCmd(App& app);
std::unique_ptr<cli::Command> newAuthUnbindPhoneCmd(App& app);
// Always shows the enrolment QR Code, even when --code is given.
std::unique_ptr<cli::Command> newAuthBindTotpCmd(App& app);
std::unique_ptr<cli::Command> newAuthUnbindTotpCmd(App& app);
std::unique_ptr<cli::Command> newAuthTotpQrcodeCmd(App& app);
std::unique_ptr<cli::Command> newAuthMfaEnableCmd(App& app);
std::unique_ptr<cli::Command> newAuthMfaDisableCmd(App& app);
std::unique_ptr<cli::Command> newAuthRefreshTokenCmd(App& app);
std::unique_ptr<cli::Command> newAuthLoginEmailCodeCmd(App& app);
std::unique_ptr<cli::Command> newAuthLoginPhoneCodeCmd(App& app);
std::unique_ptr<cli::Command> newAuthSetNewPasswordCmd(App& app);

}  // namespace kova
