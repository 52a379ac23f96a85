/*
 * Issues, looks up and revokes tokens held in State::tokens, keyed by the SHA-256 hex of each
 * token's text. openSession and issueSignInToken prune stale records, then call store, which hands
 * the clear token back once and keeps only its hash. find and kindOf hash a presented token the
 * same way to reach its record. Every expiry test uses the now_ fixed at construction, not the
 * clock.
 */
#include "state/sessions.h"

#include <fmt/format.h>

#include "crypto/crypto.h"
#include "service/shared/error_status.h"

namespace devmanager::sessions {
namespace {

// Expired records stay this long so that a late caller learns "expired"
// rather than "invalid".
constexpr int64_t kKeepExpiredMs = 24 * 3600 * 1000;

// Any kind other than refresh or sign-in, including an unknown one, is named an access token in
// messages.
std::string_view label(std::string_view kind) {
    if (kind == kRefresh) return "refresh token";
    if (kind == kSignIn) return "temporary sign-in token";
    return "access token";
}

}  // namespace

// For 3600 seconds this gives accessMs 3,600,000 and refreshMs 86,400,000, while signInMs keeps
// its default.
Lifetimes Lifetimes::fromAccessTtl(int64_t seconds) {
    Lifetimes l;
    l.accessMs = seconds * 1000;
    l.refreshMs = l.accessMs * 24;
    return l;
}

std::string Tokens::store(std::string_view kind, const std::string& username, const std::string& sessionId,
                          const Origin& origin, int64_t lifetime) {
    const std::string token = crypto::randomToken();
    TokenRecord record;
    record.kind = std::string(kind);
    record.username = username;
    record.sessionId = sessionId;
    record.expiresAt = now_ + lifetime;
    record.deviceId = origin.deviceId;
    record.deviceName = origin.deviceName;
    state_.tokens[crypto::sha256Hex(token)] = std::move(record);
    return token;
}

void Tokens::purgeStale() {
    // Revoked records are kept just as long as unrevoked ones. For example, a record with
    // expiresAt 1,000 goes once now_ passes 86,401,000.
    std::erase_if(state_.tokens,
                  [&](const auto& entry) { return entry.second.expiresAt + kKeepExpiredMs < now_; });
}

Pair Tokens::openSession(const std::string& username, const Origin& origin) {
    purgeStale();
    // Both tokens carry this id, so revokeSession ends the pair together.
    const std::string sessionId = crypto::randomUuid();
    Pair pair;
    pair.access = store(kAccess, username, sessionId, origin, lifetimes_.accessMs);
    pair.refresh = store(kRefresh, username, sessionId, origin, lifetimes_.refreshMs);
    return pair;
}

std::string Tokens::issueSignInToken(const std::string& username, const Origin& origin) {
    purgeStale();
    // The sign-in token gets a fresh id of its own, so revoking a session never reaches a pending
    // sign-in token.
    return store(kSignIn, username, crypto::randomUuid(), origin, lifetimes_.signInMs);
}

// Checks run in the order unknown, wrong kind, revoked, expired. The returned pointer addresses
// the map entry and stays valid until that entry is erased.
Tokens::Found Tokens::find(std::string_view token, std::string_view kind) {
    auto it = state_.tokens.find(crypto::sha256Hex(token));
    if (it == state_.tokens.end()) return {nullptr, unauthenticated(fmt::format("invalid {}", label(kind)))};
    TokenRecord& record = it->second;
    if (record.kind != kind) {
        if (record.kind == kSignIn) {
            return {nullptr,
                    unauthenticated("a temporary sign-in token only serves the second sign-in step")};
        }
        if (kind == kSignIn) return {nullptr, unauthenticated("a temporary sign-in token is required")};
        return {nullptr, unauthenticated(fmt::format("invalid {}", label(kind)))};
    }
    if (record.revoked) return {nullptr, unauthenticated(fmt::format("{} revoked", label(kind)))};
    // A token whose expiresAt equals now_ already counts as expired.
    if (record.expiresAt <= now_) return {nullptr, unauthenticated(fmt::format("{} expired", label(kind)))};
    return {&record, grpc::Status::OK};
}

std::string_view Tokens::kindOf(std::string_view token) const {
    auto it = state_.tokens.find(crypto::sha256Hex(token));
    // There is no revocation or expiry check here, and the view points into the stored record.
    return it == state_.tokens.end() ? std::string_view() : std::string_view(it->second.kind);
}

void Tokens::revokeSession(std::string_view sessionId) {
    revokeIf([&](const TokenRecord& r) { return r.sessionId == sessionId; });
}

void Tokens::revokeIf(const std::function<bool(const TokenRecord&)>& pred) {
    for (auto& [hash, record] : state_.tokens) {
        if (pred(record)) record.revoked = true;
    }
}

}  // namespace devmanager::sessions
