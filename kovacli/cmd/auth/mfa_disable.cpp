// kovacli auth mfa-disable: lets an account sign in without a second factor.
#include "cmd/auth/auth.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

// newOneValueCmd gets the texts, the single --username/-u flag, the Manager call
// AuthDisableUserMfa and a setter that copies the flag value into the pb::User::Username request.
// completeAdminUsernames supplies completion values for the flag. The success text holds one {}
// placeholder.
std::unique_ptr<cli::Command> newAuthMfaDisableCmd(App& app) {
    return newOneValueCmd(
        app,
        {.use = "mfa-disable",
         .shortText = "Disable MFA for user account",
         .longText = "Disable multi-factor authentication (MFA) for a user account.\n"
                     "This will disable MFA login requirement for the user.\n\n"
                     "Examples:\n"
                     "  kovacli auth mfa-disable --username kovaadmin",
         .flag = {"username", "u", "Username to disable MFA"},
         .failure = "auth disable MFA failed",
         .success = "Successfully disabled MFA for user {}\n"},
        &ManagerClient::AuthDisableUserMfa,
        [](pb::User::Username& request, const std::string& value) { request.set_username(value); },
        completeAdminUsernames(app));
}

}  // namespace kova
