// kovacli auth unbind-email: removes the address bound to an account.
#include <fmt/ostream.h>

#include "manager/cmd/auth_commands.h"
#include "manager/cmd/auth_helpers.h"
#include "manager/cmd/call.h"
#include "manager/cmd/id_completion.h"

namespace kova {
namespace {

struct unbindEmailFlags {
    std::string username;
};

// Unlike unbind-phone, this builds the UnbindEmail request directly and sets only its username.
util::Status runUnbindEmail(App& app, const unbindEmailFlags& flags) {
    // Only the account is named; the Manager knows which address it has.
    pb::Auth::UnbindEmail request;
    request.set_username(flags.username);
    auto done = callAuthorized(app, &ManagerClient::AuthUnbindEmail, request, "auth unbind email failed");
    if (!done.ok()) return done.error();
    // Reached only when the call succeeds. A failed call has already returned its error without
    // printing.
    fmt::print(app.out, "Successfully unbind email from user {}\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUnbindEmailCmd(App& app) {
    // Shared with the run lambda so the value parsed into username is the one sent when the
    // command runs.
    auto flags = std::make_shared<unbindEmailFlags>();
    auto cmd =
        std::make_unique<cli::Command>("unbind-email", "Unbind email from user account",
                                       "Unbind email from the specified user account. Only username is required.");
    addUsernameFlag(*cmd, flags->username, "Username to unbind email");
    // Completion for --username comes from completeAdminUsernames, bound to this App.
    cmd->registerFlagCompletion("username", completeAdminUsernames(app));
    // The App is held by reference, so it must outlive the command.
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUnbindEmail(app, *flags); };
    return cmd;
}

}  // namespace kova
