// kovacli auth unbind-totp: removes an account's authenticator app.
#include "cmd/auth/auth.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

// Works like unbind-phone: newOneValueCmd writes the --username/-u value into a pb::User::Username
// request and sends it through AuthUnbindTotp. Failures carry the "auth unbind TOTP failed" text.
// Completion comes from completeAdminUsernames.
std::unique_ptr<cli::Command> newAuthUnbindTotpCmd(App& app) {
    return newOneValueCmd(
        app,
        {.use = "unbind-totp",
         .shortText = "Unbind TOTP authenticator from user account",
         .longText = "Unbind TOTP authenticator app from the specified user account.\n"
                     "Only username is required.\n\n"
                     "Examples:\n"
                     "  kovacli auth unbind-totp --username kovaadmin",
         .flag = {"username", "u", "Username to unbind TOTP"},
         .failure = "auth unbind TOTP failed",
         .success = "Successfully unbind TOTP authenticator from user {}\n"},
        &ManagerClient::AuthUnbindTotp,
        [](pb::User::Username& request, const std::string& value) { request.set_username(value); },
        completeAdminUsernames(app));
}

}  // namespace kova
