// kovacli auth logout: ends the session at the Manager, then forgets it here.
#include <fmt/ostream.h>

#include "cmd/auth/auth.h"
#include "client/call.h"
#include "cmdutil/escaped_print.h"

namespace kova {
namespace {

util::Status runAuthLogout(App& app) {
    // The file goes only once the Manager has ended the session, so a
    // refused sign-out leaves a session that can still be used or retried.
    auto loggedOut = callAuthorized(app, &ManagerClient::AuthLogout, pb::Empty(), "logout failed");
    if (!loggedOut.ok()) return loggedOut.error();
    if (auto cleared = app.tokens.clear(); !cleared.ok()) {
        printEscaped(app.out, "token clear failed {}\n", cleared.error());
    }
    fmt::print(app.out, "Successfully logged out\n");
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthLogoutCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>("logout", "Log out of the system");
    cmd->run = [&app](cli::Command&, const cli::Args&) { return runAuthLogout(app); };
    return cmd;
}

}  // namespace kova
