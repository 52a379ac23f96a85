// Issued tokens. A session is an access token and a refresh token that
// share a session id; a half-done sign-in holds a temporary sign-in token
// that only the second step accepts. Tokens are random and kept as their
// SHA-256 only, so the state file holds nothing that signs anybody in.
#pragma once

#include <grpcpp/support/status.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "state/state.h"

namespace devmanager::sessions {

inline constexpr std::string_view kAccess = "access";
inline constexpr std::string_view kRefresh = "refresh";
inline constexpr std::string_view kSignIn = "signIn";

struct Lifetimes {
    int64_t accessMs = 3600 * 1000;
    int64_t refreshMs = 24 * 3600 * 1000;
    int64_t signInMs = 5 * 60 * 1000;

    // A refresh token outlives its access token a day's worth of renewals.
    static Lifetimes fromAccessTtl(int64_t seconds);
};

// Where a session was opened from: the device of the sign-in request.
struct Origin {
    std::string deviceId;
    std::string deviceName;
};

struct Pair {
    std::string access;
    std::string refresh;
};

class Tokens {
public:
    Tokens(State& state, const Lifetimes& lifetimes, int64_t now)
        : state_(state), lifetimes_(lifetimes), now_(now) {}

    Pair openSession(const std::string& username, const Origin& origin);
    std::string issueSignInToken(const std::string& username, const Origin& origin);

    // The record of a presented token of the given kind. On failure the
    // record is null and status is the Unauthenticated refusal that says why
    // (unknown, revoked, expired or of the wrong kind).
    struct Found {
        TokenRecord* record = nullptr;
        grpc::Status status;
    };
    Found find(std::string_view token, std::string_view kind);
    // The kind of a token this Manager issued, or empty.
    std::string_view kindOf(std::string_view token) const;

    void revokeSession(std::string_view sessionId);
    // Revokes every token for which pred holds.
    void revokeIf(const std::function<bool(const TokenRecord&)>& pred);

private:
    std::string store(std::string_view kind, const std::string& username, const std::string& sessionId,
                      const Origin& origin, int64_t lifetime);
    void purgeStale();

    State& state_;
    const Lifetimes& lifetimes_;
    int64_t now_;
};

}  // namespace devmanager::sessions
