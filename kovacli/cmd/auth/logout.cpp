// kovacli auth logout: ends the session at the Manager, then forgets it here.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmd/auth/shared/auth_flow.h"
#include "cmdutil/escaped_print.h"

namespace kova {
namespace {

constexpr std::string_view kLogoutFailed = "logout failed";

grpc::Status signOut(App& app, const std::string& accessToken) {
    pb::Empty reply;
    return callForStatus(app, &accessToken, &ManagerClient::AuthLogout, pb::Empty(), reply);
}

util::Error logoutError(const grpc::Status& status) {
    return util::errorf("{}: {}", kLogoutFailed, grpcErrorDesc(status));
}

// No answer at all, or none in time.
bool managerUnreachable(const grpc::Status& status) {
    return status.error_code() == grpc::StatusCode::UNAVAILABLE ||
           status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED;
}

// The session could not be ended at the Manager: it is ended here at least,
// so no refresh token is left lying about, and the Manager's side runs out.
util::Status forgetSession(App& app, const util::Error& failure) {
    if (auto cleared = app.tokens.clear(); !cleared.ok()) {
        return util::errorf("{}; the local session could not be removed either: {}", failure,
                            cleared.error());
    }
    return util::errorf("{}; the local session was removed, the Manager-side session ends when it expires",
                        failure);
}

util::Status runAuthLogout(App& app) {
    auto stored = app.tokens.load();
    if (!stored.ok()) return stored.error();
    grpc::Status status = signOut(app, stored->accessToken);
    if (status.error_code() == grpc::StatusCode::UNAUTHENTICATED) {
        // An expired access token: the refresh token still opens the session
        // for as long as it lasts, so a fresh pair can end it.
        auto fresh = refreshTokens(app, *stored, kLogoutFailed);
        if (!fresh.ok()) return forgetSession(app, fresh.error());
        status = signOut(app, fresh->access_token());
    } else if (!status.ok() && !managerUnreachable(status)) {
        // Refused for another reason: the session stays, to be used or the
        // sign-out retried.
        return logoutError(status);
    }
    if (!status.ok()) return forgetSession(app, logoutError(status));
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
