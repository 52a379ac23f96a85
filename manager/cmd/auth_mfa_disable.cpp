// kovacli auth mfa-disable: lets an account sign in without a second factor.
#include <fmt/ostream.h>

#include "manager/cmd/auth_commands.h"
#include "manager/cmd/auth_helpers.h"
#include "manager/cmd/call.h"
#include "manager/cmd/id_completion.h"

namespace kova {
namespace {

// Holds the parsed --username. The flag binding writes into it, and the run lambda reads it.
struct mfaDisableFlags {
    std::string username;
};

util::Status runAuthDisableMfa(App& app, const mfaDisableFlags& flags) {
    // usernameOf builds the call's request from the name. A failure returns the call's error, and
    // no success line is printed.
    auto done = callAuthorized(app, &ManagerClient::AuthDisableUserMfa, usernameOf(flags.username),
                               "auth disable MFA failed");
    if (!done.ok()) return done.error();
    // The name shown is the flag value as typed, not anything taken from the reply.
    fmt::print(app.out, "Successfully disabled MFA for user {}\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newMfaDisableCmd(App& app) {
    // The shared_ptr keeps the flags alive as long as the run lambda, which outlives this
    // function, while the flag binding points into the same object.
    auto flags = std::make_shared<mfaDisableFlags>();
    auto cmd = std::make_unique<cli::Command>("mfa-disable", "Disable MFA for user account",
                                              "Disable multi-factor authentication (MFA) for a user account.\n"
                                              "This will disable MFA login requirement for the user.\n\n"
                                              "Examples:\n"
                                              "  kovacli auth mfa-disable --username kovaadmin");
    addUsernameFlag(*cmd, flags->username, "Username to disable MFA");
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    // The App is captured by reference, so it must outlive the command.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runAuthDisableMfa(app, *flags); };
    return cmd;
}

}  // namespace kova
