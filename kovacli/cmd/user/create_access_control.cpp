// kovacli user create-access-control: despite its name, sets a user's device
// limit, user group and MFA enforcement (access-control rules belong to
// user groups). Every field is sent, so a flag left out sends its default.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/user/user.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

// The flag defaults set at registration (3, empty, false) are what the request carries for any
// flag left out.
struct UserCreateAccessControlFlags {
    std::string username;
    uint32_t deviceLimit = 0;
    std::string userGroup;
    bool enforcedMfa = false;
};

// Builds an UpdateRequest with all four fields set, so the Manager receives the default for every
// flag not given. The reply's content is not used; only whether the call succeeded matters.
util::Status runUserCreateAccessControl(App& app, const UserCreateAccessControlFlags& flags) {
    pb::User::UpdateRequest request;
    request.set_username(flags.username);
    request.set_device_limit(flags.deviceLimit);
    request.set_user_group(flags.userGroup);
    request.set_enforced_mfa(flags.enforcedMfa);
    auto reply = callAuthorized(app, &ManagerClient::UserUpdate, request, "user update failed");
    if (!reply.ok()) return reply.error();
    // The username comes from the command line and is echoed through printEscaped.
    printEscaped(app.out, "Successfully updated user named '{}'\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUserCreateAccessControlCmd(App& app) {
    auto flags = std::make_shared<UserCreateAccessControlFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "create-access-control", "Create regular user access control",
        "Create access control for a regular user, set limit type and limit time");
    auto& f = cmd->flags();
    f.stringVar(&flags->username, "username", "u", "", "Username to create access control");
    cmd->registerFlagCompletion("username", completeUsernames(app));
    // Unsigned here, unlike the signed int32 device limit of user create; the default is 3.
    f.uint32Var(&flags->deviceLimit, "device-limit", "", 3, "Device limit");
    f.stringVar(&flags->userGroup, "user-group", "", "", "User group");
    cmd->registerFlagCompletion("user-group", completeUserGroupNames(app));
    f.boolVar(&flags->enforcedMfa, "enforced-mfa", "", false, "Enforced MFA");
    f.markRequired("username");
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) {
        return runUserCreateAccessControl(app, *flags);
    };
    return cmd;
}

}  // namespace kova
