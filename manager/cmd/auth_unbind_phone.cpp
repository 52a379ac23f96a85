// kovacli auth unbind-phone: removes the phone number bound to an account.
#include <fmt/ostream.h>

#include "manager/cmd/auth_commands.h"
#include "manager/cmd/auth_helpers.h"
#include "manager/cmd/call.h"
#include "manager/cmd/id_completion.h"

namespace kova {
namespace {

struct unbindPhoneFlags {
    std::string username;
};

// The request comes from usernameOf, as with mfa-disable. A failed call returns its error before
// anything is printed.
util::Status runAuthUnbindPhone(App& app, const unbindPhoneFlags& flags) {
    auto done = callAuthorized(app, &ManagerClient::AuthUnbindPhone, usernameOf(flags.username),
                               "auth unbind phone failed");
    if (!done.ok()) return done.error();
    // Echoes the flag value as typed, and only after the Manager has accepted the call.
    fmt::print(app.out, "Successfully unbind phone from user {}\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUnbindPhoneCmd(App& app) {
    // Lives in a shared_ptr so the lambda and the flag binding refer to the same object after this
    // function returns.
    auto flags = std::make_shared<unbindPhoneFlags>();
    auto cmd = std::make_unique<cli::Command>("unbind-phone", "Unbind phone from user account",
                                              "Unbind phone number from the specified user account.\n"
                                              "Only username is required.\n\n"
                                              "Examples:\n"
                                              "  kovacli auth unbind-phone --username kovaadmin");
    addUsernameFlag(*cmd, flags->username, "Username to unbind phone");
    // Suggestions for --username come from completeAdminUsernames for this App.
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    // Capturing the App by reference requires the App to outlive the command.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthUnbindPhone(app, *flags); };
    return cmd;
}

}  // namespace kova
