// kovacli user-group delete: removes one user group by name.
#include "cmd/user_group/user_group.h"
#include "cmdutil/bulk/value_lookup.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

// newDeleteCmd is given everything except the request field: the texts, the --name/-n flag, the
// Manager call, and a setter that puts each value into the Name request's group_name.
// completeUserGroupNames and lookUpUserGroupNames are also passed in, for completing and looking
// up names.
std::unique_ptr<cli::Command> newUserGroupDeleteCmd(App& app) {
    return newDeleteCmd(
        app,
        {.use = "delete",
         .shortText = "delete user group",
         .longText = "delete existing user group based on user group name",
         .flag = {"name", "n", "User group name to be deleted"},
         .failure = "user group delete failed",
         .thing = "user group '{}'",
         .one = "user group",
         .many = "user groups"},
        &ManagerClient::UserGroupDelete,
        [](pb::UserGroup::Name& request, const std::string& value) { request.set_group_name(value); },
        completeUserGroupNames(app), lookUpUserGroupNames);
}

}  // namespace kova
