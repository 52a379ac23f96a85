// One served call: the state it works on, the clock reading, the caller and
// the audit entry it leaves, with the helpers that the method handlers of
// every area share.
#pragma once

#include <grpcpp/support/status.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "manager/web-manager/api.grpc.pb.h"
#include "sessions.h"
#include "state.h"

namespace devmanager {

namespace pb = manager::v25::web_manager;

// The bounds of a user's device limit, which the configuration reports.
inline constexpr int32_t kMinDeviceLimit = 1;
inline constexpr int32_t kMaxDeviceLimit = 99;

// Takes one finished line of the server's log, without its line break.
using LogSink = std::function<void(const std::string& line)>;
// The program's log is its standard error: the start-up banner on standard
// output stays apart, and a log file is one redirection away.
void logToStderr(const std::string& line);

struct Settings {
    sessions::Lifetimes lifetimes;
    int64_t codeLifetimeMs = 5 * 60 * 1000;
    LogSink log = logToStderr;
};

// A verification code sent by e-mail or SMS, kept in memory only.
struct PendingCode {
    std::string code;
    int64_t expiresAt = 0;
    int failures = 0;
};
// Pending codes by destination (see emailDestination, phoneDestination).
using CodeBook = std::map<std::string, PendingCode>;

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

// A looked-up record, or the status that refuses the lookup.
template <typename T>
struct Lookup {
    T* item = nullptr;
    grpc::Status status;
    bool ok() const { return item != nullptr; }
    T& operator*() const { return *item; }
    T* operator->() const { return item; }
};

Lookup<Account> requireAccount(Call& call, std::string_view username);
// The account, if the caller may manage it: a network administrator manages
// every account, a service administrator regular users and itself.
Lookup<Account> requireManagedAccount(Call& call, std::string_view username);

// Verification codes: a new one replaces any pending code of the
// destination; a used, expired or too often missed code is gone. Nothing is
// really sent, so each issued code is logged with its address and purpose,
// "verification code 123456 for alice@example.com (binding)", for flows
// whose client does not show the reply.
std::string issueCode(Call& call, const std::string& destination, std::string_view purpose);
grpc::Status useCode(Call& call, const std::string& destination, std::string_view code);
std::string emailDestination(std::string_view email);
std::string phoneDestination(std::string_view country, std::string_view number);

// Sets a new password and signs the account out everywhere but in the
// session keepSessionId (empty: everywhere).
void replacePassword(Call& call, Account& account, std::string_view password, std::string_view keepSessionId);

// "+86 13800000001"
std::string formatPhone(std::string_view country, std::string_view number);
// The account's phone as formatPhone writes it, or empty.
std::string phoneText(const Account& account);
// Whether the account needs a second factor at sign-in: MFA is on and a
// factor is bound to answer it.
bool needsSecondFactor(const Account& account);
std::string userState(const Account& account, int64_t now);

// Parts of replies that several areas share.
void addFilter(google::protobuf::RepeatedPtrField<pb::Filter>& filters, std::string_view id, std::string_view label);
void fillNetworkGroup(const State& state, const NetworkGroup& group, pb::NetworkGroup::Info& info);

// Copies between the stored access-control rule and its message.
AccessRule toRule(const pb::AccessControl::Info& info);
void fillRule(const AccessRule& rule, pb::AccessControl::Info& info);

}  // namespace devmanager
