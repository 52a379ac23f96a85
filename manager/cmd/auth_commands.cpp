/*
 * Fills the auth group: addAuthCommands builds every auth leaf command from its factory in
 * auth_commands.h and adds it to the parent it is given, in the order written.
 */
#include "manager/cmd/auth_commands.h"

#include "manager/cmd/commands.h"

namespace kova {

// Each factory gets the same App, and the parent takes ownership of each command it returns.
void addAuthCommands(cli::Command& parent, App& app) {
    parent.addCommand(newRetrievePwdCmd(app));
    parent.addCommand(newLoginCmd(app));
    parent.addCommand(newLogoutCmd(app));
    parent.addCommand(newBindEmailCmd(app));
    parent.addCommand(newUnbindEmailCmd(app));
    parent.addCommand(newSendCodeEmailCmd(app));
    parent.addCommand(newModifyPasswordCmd(app));
    parent.addCommand(newListLoginMethodsCmd(app));
    parent.addCommand(newListPhoneCountriesCmd(app));
    parent.addCommand(newSendCodePhoneCmd(app));
    parent.addCommand(newBindPhoneCmd(app));
    parent.addCommand(newUnbindPhoneCmd(app));
    parent.addCommand(newBindTotpCmd(app));
    parent.addCommand(newUnbindTotpCmd(app));
    parent.addCommand(newTotpQrcodeCmd(app));
    parent.addCommand(newMfaEnableCmd(app));
    parent.addCommand(newMfaDisableCmd(app));
    parent.addCommand(newRefreshTokenCmd(app));
    parent.addCommand(newLoginEmailCodeCmd(app));
    parent.addCommand(newLoginPhoneCodeCmd(app));
    parent.addCommand(newSetNewPasswordCmd(app));
}

}  // namespace kova
