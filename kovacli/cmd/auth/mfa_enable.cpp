// kovacli auth mfa-enable: makes an account sign in with a second factor.
#include "cmd/auth/auth.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

// newOneValueCmd gets the texts, the single --username/-u flag, the Manager call AuthEnableUserMfa
// and a setter that copies the flag value into the pb::User::Username request.
// completeAdminUsernames supplies completion values for the flag. The success text holds one {}
// placeholder.
std::unique_ptr<cli::Command> newAuthMfaEnableCmd(App& app) {
    return newOneValueCmd(
        app,
        {.use = "mfa-enable",
         .shortText = "Enable MFA for user account",
         .longText = "Enable multi-factor authentication (MFA) for a user account.\n"
                     "MFA must be enabled before users can use TOTP, email, or SMS for authentication.\n\n"
                     "Examples:\n"
                     "  kovacli auth mfa-enable --username kovaadmin",
         .flag = {"username", "u", "Username to enable MFA"},
         .failure = "auth enable MFA failed",
         .success = "Successfully enabled MFA for user {}\n"},
        &ManagerClient::AuthEnableUserMfa,
        [](pb::User::Username& request, const std::string& value) { request.set_username(value); },
        completeAdminUsernames(app));
}

}  // namespace kova
