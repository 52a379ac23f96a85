#include "manager/cmd/commands.h"

namespace kova {

// Registration order: retrieve-pwd, login, logout, bind-email, unbind-email, send-code-email, modify-password, list-login-methods, list-phone-countries, send-code-phone, bind-phone, unbind-phone, bind-totp, unbind-totp, totp-qrcode, mfa-enable, mfa-disable, refresh-token, login-email-code, login-phone-code, set-new-password.
void addAuthCommands(cli::Command& parent, App& app) {
    (void)parent;
    (void)app;
}

}  // namespace kova
