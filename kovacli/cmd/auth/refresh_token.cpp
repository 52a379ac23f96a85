// kovacli auth refresh-token: trades the stored pair for a new one.
#include <fmt/ostream.h>

#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"

namespace kova {
namespace {

// A stored pair and a writable store are both required before the Manager is called. The Manager
// may retire the old pair once it answers, and a new pair that could not be saved would leave
// nothing usable.
util::Status runAuthRefreshToken(App& app) {
    auto stored = app.tokens.load();
    if (!stored.ok()) return stored.error();
    if (auto savable = checkTokensSavable(app); !savable.ok()) return savable;
    auto fresh = refreshTokens(app, *stored, "failed to refresh token");
    if (!fresh.ok()) return fresh.error();
    // A save failure comes back with the "failed to save tokens" prefix, and the success line is
    // then not printed.
    if (auto saved = saveTokens(app, *fresh); !saved.ok()) return saved;
    fmt::print(app.out, "Successfully refreshed tokens\n");
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthRefreshTokenCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>(
        "refresh-token", "Refresh access token",
        "Refresh the access token using the refresh token.\n"
        "This will update the stored tokens with new access and refresh tokens.\n\n"
        "Examples:\n"
        "  kovacli auth refresh-token");
    cmd->run = [&app](cli::Command&, const cli::Args&) { return runAuthRefreshToken(app); };
    return cmd;
}

}  // namespace kova
