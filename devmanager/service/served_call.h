// One served call: the state it works on, the clock reading, the caller and
// the audit entry it leaves.
#pragma once

#include <grpcpp/support/status.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/shared/verification_codes.h"
#include "state/group_commit.h"
#include "state/sessions.h"
#include "state/state.h"

namespace devmanager {

// Takes one finished line of the server's log, without its line break.
using LogSink = std::function<void(const std::string& line)>;
// The program's log is its standard error: the start-up banner on standard
// output stays apart, and a log file is one redirection away.
void logToStderr(const std::string& line);

// Waits out the delay of one call; tests pass one that sees the calls in it.
using Pause = std::function<void(std::chrono::milliseconds delay)>;
void sleepFor(std::chrono::milliseconds delay);

struct Settings {
    sessions::Lifetimes lifetimes;
    int64_t codeLifetimeMs = 5 * 60 * 1000;
    LogSink log = logToStderr;
    // Added to every call before it takes the lock, so that a client's calls
    // in flight show their worth against a Manager that waits.
    std::chrono::milliseconds callDelay{0};
    Pause pause = sleepFor;
    StateWriter stateWriter = writeState;
};

// What a mutating method records in the audit log.
struct Operation {
    std::string_view name;
    std::string_view eventType;
    std::string_view riskLevel;
};

// The account behind the token of a call.
struct Actor {
    std::string username;
    std::string accountType;
    std::string sessionId;
    std::string deviceId;
    std::string deviceName;
};

class Call {
public:
    Call(State& state, const Settings& settings, CodeBook& codes, int64_t now)
        : state(state), settings(settings), codes(codes), now(now) {}

    State& state;
    const Settings& settings;
    CodeBook& codes;
    const int64_t now;
    Actor caller;                        // empty on a bare call
    TokenRecord* signInToken = nullptr;  // set when a temporary sign-in token authorised the call

    sessions::Tokens tokens() { return sessions::Tokens(state, settings.lifetimes, now); }

    // Declares the audit entry of a mutating method; it is written when the
    // call ends, with the outcome, whether the method succeeds or not.
    void audit(const Operation& op, std::string object);
    // The account, and the device, the entry is about when that is not the
    // caller (sign-ins); a bare name when no account answers to it.
    void auditAs(const Account& account, std::string device);
    void auditAs(std::string username);
    void auditDetail(std::string detail);

    // The declared entry completed with the outcome, or nothing.
    std::optional<AuditEntry> finishAudit(const grpc::Status& outcome);

    // Writes message to the server's log, stamped with the call's time.
    void log(std::string_view message) const;

private:
    std::optional<AuditEntry> entry_;
};

}  // namespace devmanager
