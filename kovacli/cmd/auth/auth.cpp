/*
 * Registers every auth subcommand under one parent, building each from its own factory with the
 * same App.
 */
#include "cmd/auth/auth.h"

namespace kova {

// Commands are added in the order of these calls. Each one gets the same App, so they share its
// streams and token store.
void addAuthCommands(cli::Command& parent, App& app) {
    parent.addCommand(newAuthRetrievePwdCmd(app));
    parent.addCommand(newAuthLoginCmd(app));
    parent.addCommand(newAuthLogoutCmd(app));
    parent.addCommand(newAuthBindEmailCmd(app));
    parent.addCommand(newAuthUnbindEmailCmd(app));
    parent.addCommand(newAuthSendCodeEmailCmd(app));
    parent.addCommand(newAuthModifyPasswordCmd(app));
    parent.addCommand(newAuthListLoginMethodsCmd(app));
    parent.addCommand(newAuthListPhoneCountriesCmd(app));
    parent.addCommand(newAuthSendCodePhoneCmd(app));
    parent.addCommand(newAuthBindPhoneCmd(app));
    parent.addCommand(newAuthUnbindPhoneCmd(app));
    parent.addCommand(newAuthBindTotpCmd(app));
    parent.addCommand(newAuthUnbindTotpCmd(app));
    parent.addCommand(newAuthTotpQrcodeCmd(app));
    parent.addCommand(newAuthMfaEnableCmd(app));
    parent.addCommand(newAuthMfaDisableCmd(app));
    parent.addCommand(newAuthRefreshTokenCmd(app));
    parent.addCommand(newAuthLoginEmailCodeCmd(app));
    parent.addCommand(newAuthLoginPhoneCodeCmd(app));
    parent.addCommand(newAuthSetNewPasswordCmd(app));
}

}  // namespace kova
