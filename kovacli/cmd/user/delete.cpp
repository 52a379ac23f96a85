// kovacli user delete: removes one user account.
#include "cmd/user/user.h"
#include "cmdutil/bulk/value_lookup.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

// Built on the shared one-value delete command. Each username fills a User::Username request for
// UserDelete, completeUsernames and lookUpUsernames are passed in for completion and lookup, and
// the given words shape its messages.
std::unique_ptr<cli::Command> newUserDeleteCmd(App& app) {
    return newDeleteCmd(
        app,
        {.use = "delete",
         .shortText = "Delete user",
         .longText = "Delete user based on username. ",
         .flag = {"username", "u", "Username to delete"},
         .failure = "failed to delete user",
         .thing = "user named {}",
         .one = "user",
         .many = "users"},
        &ManagerClient::UserDelete,
        [](pb::User::Username& request, const std::string& value) { request.set_username(value); },
        completeUsernames(app), lookUpUsernames);
}

}  // namespace kova
