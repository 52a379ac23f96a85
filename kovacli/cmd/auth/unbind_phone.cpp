// kovacli auth unbind-phone: removes the phone number bound to an account.
#include <fmt/ostream.h>

#include "cmd/auth/auth.h"
#include "cmd/auth/helpers.h"
#include "client/call.h"
#include "cmdutil/id_completion.h"

namespace kova {
namespace {

struct AuthUnbindPhoneFlags {
    std::string username;
};

util::Status runAuthUnbindPhone(App& app, const AuthUnbindPhoneFlags& flags) {
    auto done = callAuthorized(app, &ManagerClient::AuthUnbindPhone, usernameOf(flags.username),
                               "auth unbind phone failed");
    if (!done.ok()) return done.error();
    fmt::print(app.out, "Successfully unbind phone from user {}\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthUnbindPhoneCmd(App& app) {
    auto flags = std::make_shared<AuthUnbindPhoneFlags>();
    auto cmd = std::make_unique<cli::Command>("unbind-phone", "Unbind phone from user account",
                                              "Unbind phone number from the specified user account.\n"
                                              "Only username is required.\n\n"
                                              "Examples:\n"
                                              "  kovacli auth unbind-phone --username kovaadmin");
    addUsernameFlag(*cmd, flags->username, "Username to unbind phone");
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthUnbindPhone(app, *flags); };
    return cmd;
}

}  // namespace kova
