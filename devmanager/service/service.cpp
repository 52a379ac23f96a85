/*
 * Implements the gate every KovaManager call passes through. authorize() turns the presented token
 * into the Call's caller according to the method's Access, and serve() runs a handler under the
 * state lock, appends the audit entry the handler declared and, for audited calls, waits outside
 * the lock for the group save that holds the entry. The prepared form of serve() checks access
 * under a short lock, runs the slow prepare step unlocked, then checks again before the handler.
 * changeAccount() wraps serve() for an administrator's edit of a managed account.
 */
#include "service/service.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <optional>

#include "service/shared/accounts.h"
#include "service/shared/error_status.h"
#include "service/shared/words.h"
#include "state/audit_log.h"

namespace devmanager {
namespace {

// The raw value of the "authorization" metadata, empty when it is absent; the view points into
// ctx's metadata, so it is good only while ctx lives.
std::string_view presentedToken(const grpc::ServerContext& ctx) {
    const auto& metadata = ctx.client_metadata();
    auto it = metadata.find("authorization");
    if (it == metadata.end()) return {};
    return std::string_view(it->second.data(), it->second.size());
}

}  // namespace

// Wall-clock milliseconds since the Unix epoch, read afresh on each call.
int64_t systemNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Members are built in their declared order, so settings_ is ready when saves_ takes its writer,
// and saves_ is given mu_, the lock that guards the state it saves.
DevManager::DevManager(Store& store, Settings settings, Clock clock)
    : store_(store),
      settings_(std::move(settings)),
      clock_(std::move(clock)),
      saves_(store_, mu_, settings_.stateWriter) {}

grpc::Status DevManager::authorize(grpc::ServerContext* ctx, Access access, Call& call) {
    // Bare methods need no token; the caller stays empty.
    if (access == Access::Bare) return grpc::Status::OK;
    const std::string_view token = presentedToken(*ctx);
    if (token.empty()) {
        // A code-sending method also serves callers without a token, who stay anonymous.
        if (access == Access::CodeSender) return grpc::Status::OK;
        return unauthenticated(access == Access::SignIn ? "missing temporary sign-in token"
                                                        : "missing access token");
    }

    auto tokens = call.tokens();
    // The kind the token must have: an access token, unless the method asks for a sign-in token or
    // is a code sender shown a token of sign-in kind.
    std::string_view kind = sessions::kAccess;
    if (access == Access::SignIn) kind = sessions::kSignIn;
    if (access == Access::CodeSender && tokens.kindOf(token) == sessions::kSignIn) kind = sessions::kSignIn;
    auto found = tokens.find(token, kind);
    if (!found.record) return found.status;

    // A token found valid can still outlive its account, so the account is looked up again in the
    // state.
    const Account* account = call.state.account(found.record->username);
    if (!account) return unauthenticated("the account of this token no longer exists");
    call.caller = {account->username, account->accountType, found.record->sessionId, found.record->deviceId,
                   found.record->deviceName};
    // signInToken points at the record inside the state, so it is usable only while the lock held
    // around this authorize() lasts.
    if (kind == sessions::kSignIn) call.signInToken = found.record;

    // The account type, not the token, decides administrator rights.
    if (access == Access::Admin && !words::isAdminType(account->accountType)) {
        return denied("administrator rights are required");
    }
    return grpc::Status::OK;
}

grpc::Status DevManager::serve(grpc::ServerContext* ctx, std::string_view method, const Handler& handler) {
    return serve(ctx, method, nullptr, handler);
}

grpc::Status DevManager::serve(grpc::ServerContext* ctx, std::string_view method, const Prepare& prepare,
                               const Handler& handler) {
    const std::optional<Access> access = methodAccess(method);
    // A method missing from the access table is refused rather than served with some default
    // access.
    if (!access) return internal(fmt::format("no access is defined for {}", method));
    // The delay comes before any lock, so delayed calls wait side by side rather than one after
    // another.
    if (settings_.callDelay.count() > 0) settings_.pause(settings_.callDelay);
    if (prepare) {
        // A caller that may not make the call never gets the server to hash.
        {
            // This check uses its own Call and clock reading and is thrown away; the handler gets
            // a fresh Call below.
            std::lock_guard lock(mu_);
            Call call(store_.state, settings_, codes_, clock_());
            if (auto status = authorize(ctx, *access, call); !status.ok()) return status;
        }
        // No lock is held here, so the state can change before the handler runs.
        prepare();
    }
    std::unique_lock lock(mu_);
    Call call(store_.state, settings_, codes_, clock_());
    // Checked again because a token can be revoked or expire while prepare ran.
    grpc::Status status = authorize(ctx, *access, call);
    if (!status.ok()) return status;
    try {
        status = handler(call);
    } catch (const std::exception& e) {
        // A throwing handler becomes an INTERNAL status, and an entry it declared records the
        // failure.
        status = internal(e.what());
    }
    auto entry = call.finishAudit(status);
    // Calls that declared no entry answer at once, with no save.
    if (!entry) return status;
    audit::append(store_.state, std::move(*entry));
    // The entry is appended and the ticket taken while still locked, so the save this call waits
    // for holds both its change and its entry.
    const GroupCommit::Ticket save = saves_.join();
    // Unlocked before waiting, so other calls can run and join the same save.
    lock.unlock();
    if (auto saved = saves_.wait(save); !saved.ok()) {
        // A failed save turns even a successful handler into an error: the change stands in memory
        // but was not written.
        call.log("state not saved: " + saved.error().message());
        return internal("the change was made but could not be saved: " + saved.error().message());
    }
    return status;
}

grpc::Status DevManager::changeAccount(grpc::ServerContext* ctx, std::string_view method, const Operation& op,
                                       const std::string& username, const AccountChange& change,
                                       const Prepare& prepare) {
    return serve(ctx, method, prepare, [&](Call& call) {
        // Declared before the lookup, so an unknown or unmanaged username is audited as a failure
        // too.
        call.audit(op, username);
        auto target = requireManagedAccount(call, username);
        if (!target.ok()) return target.status;
        grpc::Status status = change(call, *target);
        // updatedAt moves only when the change succeeds, to this call's clock reading.
        if (status.ok()) target->updatedAt = call.now;
        return status;
    });
}

}  // namespace devmanager
