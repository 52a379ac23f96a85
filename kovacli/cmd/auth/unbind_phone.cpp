// kovacli auth unbind-phone: removes the phone number bound to an account.
#include "cmd/auth/auth.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

// newOneValueCmd turns the single --username/-u value into a pb::User::Username request for
// AuthUnbindPhone. The failure and success texts are passed through, and the success text has one
// {} slot. Completion offers administrator usernames.
std::unique_ptr<cli::Command> newAuthUnbindPhoneCmd(App& app) {
    return newOneValueCmd(
        app,
        {.use = "unbind-phone",
         .shortText = "Unbind phone from user account",
         .longText = "Unbind phone number from the specified user account.\n"
                     "Only username is required.\n\n"
                     "Examples:\n"
                     "  kovacli auth unbind-phone --username kovaadmin",
         .flag = {"username", "u", "Username to unbind phone"},
         .failure = "auth unbind phone failed",
         .success = "Successfully unbind phone from user {}\n"},
        &ManagerClient::AuthUnbindPhone,
        [](pb::User::Username& request, const std::string& value) { request.set_username(value); },
        completeAdminUsernames(app));
}

}  // namespace kova
