/*
 * Holds the work that the method handlers share. A Call carries one request's state, settings,
 * pending verification codes and clock, and collects at most one audit entry: audit declares it,
 * auditAs and auditDetail adjust it, and finishAudit completes it with the outcome and hands it
 * back once. Lookups return either the record or a refusing status, which the handler can return
 * as it is. Verification codes live in the shared CodeBook, keyed by destination strings. The
 * remaining functions convert between stored records and reply messages.
 */
#include "call.h"

#include <fmt/format.h>

#include <openssl/crypto.h>

#include <iostream>

#include "audit.h"
#include "crypto.h"
#include "errors.h"
#include "words.h"

namespace devmanager {
namespace {

constexpr int kCodeDigits = 6;
// Audit fields echo requests; a bound keeps a huge request out of the log.
constexpr std::size_t kMaxAuditField = 256;

// text cut to at most max bytes, at a character boundary.
std::string clip(std::string text, std::size_t max = kMaxAuditField) {
    // The byte at index max is the first one cut. If it is a UTF-8 continuation byte, the cut
    // would split a character, so end backs up to that character's lead byte: with max 256 and a
    // three-byte character at 255 to 257, end becomes 255. The result is end bytes followed by
    // "...".
    if (text.size() <= max) return text;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text + "...";
}
// Wrong tries after which a pending code is dropped.
constexpr int kMaxCodeFailures = 5;

}  // namespace

void logToStderr(const std::string& line) {
    std::cerr << line << std::endl;
}

void Call::log(std::string_view message) const {
    settings.log(fmt::format("{} {}", audit::rfc3339Ms(now), message));
}

// A second call replaces the entry declared before it; the entry starts as the caller's, and
// auditAs can retarget it.
void Call::audit(const Operation& op, std::string object) {
    AuditEntry e;
    e.username = caller.username;
    e.userType = caller.accountType;
    e.device = caller.deviceName;
    e.operation = std::string(op.name);
    e.eventType = std::string(op.eventType);
    e.riskLevel = std::string(op.riskLevel);
    e.object = std::move(object);
    entry_ = std::move(e);
}

void Call::auditAs(const Account& account, std::string device) {
    // Without a declared entry there is nothing to retarget, so a call made before audit has no
    // effect.
    if (!entry_) return;
    entry_->username = account.username;
    entry_->userType = account.accountType;
    entry_->device = std::move(device);
}

void Call::auditAs(std::string username) {
    if (!entry_) return;
    entry_->username = std::move(username);
    // A bare name carries no account type, so the caller's type that audit copied is cleared.
    entry_->userType.clear();
}

void Call::auditDetail(std::string detail) {
    if (entry_) entry_->detail = std::move(detail);
}

std::optional<AuditEntry> Call::finishAudit(const grpc::Status& outcome) {
    if (!entry_) return std::nullopt;
    AuditEntry e = std::move(*entry_);
    // The entry is taken out, so a second finishAudit returns nothing and each entry is handed
    // back once.
    entry_.reset();
    e.time = now;
    e.result = std::string(outcome.ok() ? words::kSuccess : words::kFailure);
    if (!outcome.ok()) {
        // On failure, the error reason replaces any detail that auditDetail set.
        e.detail = errorReason(outcome);
        // A failed sign-in or factor check is what an audit is watched for.
        if (e.eventType == words::kAuthentication) e.riskLevel = std::string(words::kHigh);
    }
    // Clipping comes after every field is set, so the error reason is bounded too.
    e.username = clip(std::move(e.username));
    e.object = clip(std::move(e.object));
    e.device = clip(std::move(e.device));
    e.detail = clip(std::move(e.detail));
    return e;
}

Lookup<Account> requireAccount(Call& call, std::string_view username) {
    if (username.empty()) return {nullptr, invalid("username is required")};
    Account* account = call.state.account(username);
    if (!account) return {nullptr, notFoundf("user '{}' does not exist", username)};
    return {account, grpc::Status::OK};
}

Lookup<Account> requireManagedAccount(Call& call, std::string_view username) {
    auto found = requireAccount(call, username);
    if (!found.ok()) return found;
    // A network administrator passes for any account. A service administrator passes for regular
    // types or for its own name, so one service administrator asking for another's account is
    // denied. Every other caller type is denied.
    const bool allowed = call.caller.accountType == words::kNetworkAdmin ||
                         (call.caller.accountType == words::kServiceAdmin &&
                          (words::isRegularType(found->accountType) || found->username == call.caller.username));
    if (!allowed) {
        return {nullptr, denied(fmt::format("{} '{}' may not manage the account '{}'", call.caller.accountType,
                                            call.caller.username, username))};
    }
    return found;
}

std::string issueCode(Call& call, const std::string& destination, std::string_view purpose) {
    PendingCode pending;
    pending.code = crypto::randomDigits(kCodeDigits);
    pending.expiresAt = call.now + call.settings.codeLifetimeMs;
    // Assigning replaces any pending code of the destination, together with its failure count.
    call.codes[destination] = pending;
    // The address is the destination without its kind ("email:", "phone:").
    const std::string_view address = std::string_view(destination).substr(destination.find(':') + 1);
    call.log(fmt::format("verification code {} for {} ({})", pending.code, address, purpose));
    return pending.code;
}

grpc::Status useCode(Call& call, const std::string& destination, std::string_view code) {
    auto it = call.codes.find(destination);
    if (it == call.codes.end()) return invalid("no verification code is pending for this address; request one first");
    PendingCode& pending = it->second;
    // Expiry is inclusive: at now == expiresAt the code is already refused, and its entry is
    // removed.
    if (pending.expiresAt <= call.now) {
        call.codes.erase(it);
        return invalid("verification code expired; request a new one");
    }
    // The length check comes first because CRYPTO_memcmp reads code.size() bytes of both. Its
    // running time does not depend on where the digits differ.
    const bool match =
        code.size() == pending.code.size() && CRYPTO_memcmp(code.data(), pending.code.data(), code.size()) == 0;
    if (!match) {
        // The fifth wrong try drops the code, so a client gets four plain refusals and then has to
        // request a new code.
        if (++pending.failures >= kMaxCodeFailures) {
            call.codes.erase(it);
            return invalid("invalid verification code; too many attempts, request a new one");
        }
        return invalid("invalid verification code");
    }
    call.codes.erase(it);
    return grpc::Status::OK;
}

std::string emailDestination(std::string_view email) {
    return "email:" + std::string(email);
}

std::string phoneDestination(std::string_view country, std::string_view number) {
    return "phone:" + formatPhone(country, number);
}

std::string formatPhone(std::string_view country, std::string_view number) {
    return fmt::format("+{} {}", country, number);
}

void replacePassword(Call& call, Account& account, std::string_view password, std::string_view keepSessionId) {
    account.passwordHash = crypto::hashPassword(password);
    account.updatedAt = call.now;
    // Revokes every token of the account except the one whose session is keepSessionId.
    call.tokens().revokeIf([&](const TokenRecord& r) {
        return r.username == account.username && (keepSessionId.empty() || r.sessionId != keepSessionId);
    });
}

std::string phoneText(const Account& account) {
    if (account.phoneNumber.empty()) return "";
    return formatPhone(account.phoneCountry, account.phoneNumber);
}

bool needsSecondFactor(const Account& account) {
    const bool required = account.mfaEnabled || account.enforcedMfa;
    // An account with MFA required but no TOTP secret, e-mail or phone gets false here, so it
    // signs in with the password alone.
    const bool factor = !account.totpSecret.empty() || !account.email.empty() || !account.phoneNumber.empty();
    return required && factor;
}

std::string userState(const Account& account, int64_t now) {
    // expireAt is scaled from seconds to compare with now in milliseconds. 0 means no expiry, and
    // expiry takes precedence over the sign-in state.
    if (account.expireAt != 0 && account.expireAt * 1000 <= now) return std::string(words::kExpired);
    return std::string(account.lastLoginAt != 0 ? words::kActive : words::kInactive);
}

void addFilter(google::protobuf::RepeatedPtrField<pb::Filter>& filters, std::string_view id, std::string_view label) {
    auto* filter = filters.Add();
    filter->set_id(std::string(id));
    filter->set_label(std::string(label));
}

void fillNetworkGroup(const State& state, const NetworkGroup& group, pb::NetworkGroup::Info& info) {
    info.set_id(group.id);
    info.set_name(group.name);
    // Members are found by scanning every network, in the order state.networks holds them.
    for (const Network& n : state.networks) {
        if (n.groupId != group.id) continue;
        auto* member = info.add_networks();
        member->set_id(n.id);
        member->set_name(n.name);
    }
}

AccessRule toRule(const pb::AccessControl::Info& info) {
    AccessRule rule;
    // An empty name or limit type becomes a default on the way in; fillRule writes back what is
    // stored and does not undo it.
    rule.name = info.name().empty() ? "default" : info.name();
    rule.enabled = info.enabled();
    const auto& time = info.time_rule();
    // Only a full week is copied; any other count keeps the rule's default weekdays.
    if (time.weekdays_size() == 7) rule.weekdays.assign(time.weekdays().begin(), time.weekdays().end());
    rule.startTime = time.start_time();
    rule.endTime = time.end_time();
    const auto& traffic = info.traffic_rule();
    rule.limitType = traffic.limit_type().empty() ? "unlimited" : traffic.limit_type();
    rule.periodLength = traffic.period_length();
    rule.periodUnit = traffic.period_unit();
    rule.deadlineAt = traffic.deadline_at();
    rule.trafficLimitBytes = traffic.traffic_limit_bytes();
    return rule;
}

void fillRule(const AccessRule& rule, pb::AccessControl::Info& info) {
    info.set_name(rule.name);
    info.set_enabled(rule.enabled);
    auto* time = info.mutable_time_rule();
    for (bool day : rule.weekdays) time->add_weekdays(day);
    time->set_start_time(rule.startTime);
    time->set_end_time(rule.endTime);
    auto* traffic = info.mutable_traffic_rule();
    traffic->set_limit_type(rule.limitType);
    traffic->set_period_length(rule.periodLength);
    traffic->set_period_unit(rule.periodUnit);
    traffic->set_deadline_at(rule.deadlineAt);
    traffic->set_traffic_limit_bytes(rule.trafficLimitBytes);
}

}  // namespace devmanager
