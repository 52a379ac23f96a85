// kovacli user info: one user's profile, traffic and access-control rules.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/user/user.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/json/output.h"

namespace kova {
namespace {

// Filled in by the flag parser before run is called; username is required, and json switches from
// the text report to the reply printed as JSON.
struct UserInfoFlags {
    std::string username;
    bool json = false;
};

// Numbers the rules from 1. An empty list prints "None" under the heading and the loop then prints
// nothing. Time and traffic details appear only when a rule carries them, so a bare rule shows
// just its name and enabled state.
void printAccessControl(std::ostream& out, const pb::User::Info& info) {
    fmt::print(out, "\nAccess Control:\n");
    if (info.accesses().empty()) fmt::print(out, "  None\n");
    int number = 0;
    for (const auto& rule : info.accesses()) {
        fmt::print(out, "  Policy {}:\n", ++number);
        printEscaped(out, "    Name: {}\n", rule.name());
        fmt::print(out, "    Enabled: {}\n", rule.enabled());
        if (rule.has_time_rule()) {
            printEscaped(out, "    Time Rule: {} - {}\n", rule.time_rule().start_time(),
                         rule.time_rule().end_time());
        }
        if (rule.has_traffic_rule()) {
            printEscaped(out, "    Limit Type: {}\n", rule.traffic_rule().limit_type());
            fmt::print(out, "    Traffic Limit: {} bytes\n", rule.traffic_rule().traffic_limit_bytes());
        }
    }
}

util::Status runUserInfo(App& app, const UserInfoFlags& flags) {
    pb::User::Username request;
    request.set_username(flags.username);
    // One authorized UserGet call. On failure its error is returned as is and nothing is printed.
    auto info = callAuthorized(app, &ManagerClient::UserGet, request, "failed to get user info");
    if (!info.ok()) return info.error();
    // With --json the reply is printed whole and the text report below is skipped.
    if (flags.json) return printJson(app, *info);
    fmt::print(app.out, "User Information:\n");
    printEscaped(app.out, "  Username: {}\n", info->username());
    printEscaped(app.out, "  Email: {}\n", info->email());
    printEscaped(app.out, "  Phone: {}\n", info->phone());
    printEscaped(app.out, "  User Group: {}\n", info->user_group());
    // fmt prints these booleans as true or false.
    fmt::print(app.out, "  MFA Enabled: {}\n", info->mfa_enabled());
    fmt::print(app.out, "  TOTP: {}\n", info->totp());
    fmt::print(app.out, "  WeChat: {}\n", info->wechat());
    fmt::print(app.out, "  Apple ID: {}\n", info->apple());
    fmt::print(app.out, "\nData Usage:\n");
    // Traffic is shown in raw bytes, with no unit conversion.
    fmt::print(app.out, "  Total: {} bytes\n", info->traffic_used_bytes());
    printAccessControl(app.out, *info);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUserInfoCmd(App& app) {
    // Shared because the flag bindings keep pointers into it and the run lambda holds a copy of
    // the pointer, so the flags outlive this function.
    auto flags = std::make_shared<UserInfoFlags>();
    auto cmd =
        std::make_unique<cli::Command>("info", "Get user info", "Get user traffic usage and access control");
    cmd->flags().stringVar(&flags->username, "username", "u", "", "Username to get info");
    cmd->flags().markRequired("username");
    cmd->registerFlagCompletion("username", completeUsernames(app));
    addJsonFlag(*cmd, app, flags->json);
    // app is captured by reference, so it must outlive the command.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserInfo(app, *flags); };
    return cmd;
}

}  // namespace kova
