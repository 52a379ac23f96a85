// kovacli auth unbind-email: removes the address bound to an account. Only
// the account is named; the Manager knows which address it has.
#include "cmd/auth/auth.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

std::unique_ptr<cli::Command> newAuthUnbindEmailCmd(App& app) {
    return newOneValueCmd(
        app,
        {.use = "unbind-email",
         .shortText = "Unbind email from user account",
         .longText = "Unbind email from the specified user account. Only username is required.",
         .flag = {"username", "u", "Username to unbind email"},
         .failure = "auth unbind email failed",
         .success = "Successfully unbind email from user {}\n"},
        &ManagerClient::AuthUnbindEmail,
        [](pb::Auth::UnbindEmail& request, const std::string& value) { request.set_username(value); },
        completeAdminUsernames(app));
}

}  // namespace kova
