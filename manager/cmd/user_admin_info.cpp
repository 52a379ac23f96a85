// kovacli user admin-info: the signed-in administrator's own profile.
#include <fmt/ostream.h>

#include "manager/cmd/call.h"
#include "manager/cmd/json_output.h"
#include "manager/cmd/user_commands.h"

namespace kova {
namespace {

// The request is empty, so the server decides which administrator is described from the
// authorization of the call. Text output puts username, email, account type and the MFA flag on
// one line.
util::Status runGetAdminUserInfo(App& app, bool json) {
    auto info = callAuthorized(app, &ManagerClient::AdminUserInfo, pb::Empty(), "failed to get admin info");
    if (!info.ok()) return info.error();
    if (json) return printJSON(app, *info);
    fmt::print(app.out, "Current admin username: {}, Email: {}, User type: {}, Enabled MFA: {}\n", info->username(),
               info->email(), info->account_type(), info->need_mfa());
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newGetAdminUserInfoCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>("admin-info", "Get admin info", "Get detailed admin user info");
    // The JSON flag is on the heap because the lambda runs after this factory returns. The parser
    // writes through the reference handed to addJSONFlag.
    auto json = std::make_shared<bool>(false);
    addJSONFlag(*cmd, *json);
    cmd->run = [&app, json](cli::Command&, const cli::Args&) { return runGetAdminUserInfo(app, *json); };
    return cmd;
}

}  // namespace kova
