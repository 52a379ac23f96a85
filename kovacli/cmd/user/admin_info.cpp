// kovacli user admin-info: the signed-in administrator's own profile.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/user/user.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/json/output.h"

namespace kova {
namespace {

// With json the whole reply goes to printJson. Otherwise it prints one line, with the Manager's
// values passed through printEscaped.
util::Status runUserAdminInfo(App& app, bool json) {
    auto info = callAuthorized(app, &ManagerClient::AdminUserInfo, pb::Empty(), "failed to get admin info");
    if (!info.ok()) return info.error();
    if (json) return printJson(app, *info);
    printEscaped(app.out, "Current admin username: {}, Email: {}, User type: {}, Enabled MFA: {}\n",
                 info->username(), info->email(), info->account_type(), info->need_mfa());
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUserAdminInfoCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>("admin-info", "Get admin info", "Get detailed admin user info");
    // Held in a shared_ptr, so the flag binding and the run closure, both outliving this function,
    // see the same bool.
    auto json = std::make_shared<bool>(false);
    addJsonFlag(*cmd, app, *json);
    cmd->run = [&app, json](cli::Command&, const cli::Args&) { return runUserAdminInfo(app, *json); };
    return cmd;
}

}  // namespace kova
