/*
 * Handles one served call's bookkeeping: it stamps server log lines with the call's clock reading
 * and builds the call's audit entry in steps. audit() declares the entry from the caller,
 * auditAs() and auditDetail() then amend it, and finishAudit() takes it out once, adding the time,
 * the result and a failure's reason and bounding the fields that echo requests. The amending calls
 * do nothing unless audit() came first.
 */
#include "service/served_call.h"

#include <fmt/format.h>

#include <iostream>
#include <thread>

#include "service/shared/error_status.h"
#include "service/shared/words.h"
#include "state/audit_log.h"

namespace devmanager {
namespace {

// Audit fields echo requests; a bound keeps a huge request out of the log.
constexpr std::size_t kMaxAuditField = 256;

// text cut to at most max bytes, at a character boundary.
std::string clip(std::string text, std::size_t max = kMaxAuditField) {
    if (text.size() <= max) return text;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so end backs off until it lands on
    // a character's first byte, and the cut keeps only whole characters. Example: a 300-byte text,
    // max 256, where byte 256 continues a character that starts at byte 255: end backs to 255, so
    // 255 bytes stay.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    // The marker is added after the cut, so a clipped field is the kept bytes plus three.
    return text + "...";
}

}  // namespace

// std::endl flushes, so each line reaches the log as soon as it is written.
void logToStderr(const std::string& line) { std::cerr << line << std::endl; }

void sleepFor(std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }

void Call::log(std::string_view message) const {
    // Stamped with the clock reading taken when the Call was made, not the moment of writing, so
    // every line of one call carries one time.
    settings.log(fmt::format("{} {}", audit::rfc3339Ms(now), message));
}

void Call::audit(const Operation& op, std::string object) {
    AuditEntry e;
    e.username = caller.username;
    e.userType = caller.accountType;
    e.device = caller.deviceName;
    e.operation = std::string(op.name);
    e.eventType = std::string(op.eventType);
    e.riskLevel = std::string(op.riskLevel);
    e.object = std::move(object);
    // The caller is copied as it stands now; calling audit() again replaces any entry declared
    // before.
    entry_ = std::move(e);
}

void Call::auditAs(const Account& account, std::string device) {
    if (!entry_) return;
    entry_->username = account.username;
    entry_->userType = account.accountType;
    entry_->device = std::move(device);
}

void Call::auditAs(std::string username) {
    if (!entry_) return;
    entry_->username = std::move(username);
    // A bare name has no account, so the caller's account type is dropped rather than left on an
    // entry about someone else.
    entry_->userType.clear();
}

void Call::auditDetail(std::string detail) {
    if (entry_) entry_->detail = std::move(detail);
}

std::optional<AuditEntry> Call::finishAudit(const grpc::Status& outcome) {
    if (!entry_) return std::nullopt;
    AuditEntry e = std::move(*entry_);
    // Resetting makes a second finishAudit() return nothing, so one call's entry is appended once.
    entry_.reset();
    e.time = now;
    e.result = std::string(outcome.ok() ? words::kSuccess : words::kFailure);
    if (!outcome.ok()) {
        // On failure the error's reason replaces any detail set by auditDetail().
        e.detail = errorReason(outcome);
        // A failed sign-in or factor check is what an audit is watched for.
        if (e.eventType == words::kAuthentication) e.riskLevel = std::string(words::kHigh);
    }
    // Only the fields that can echo request text are clipped; operation, event type and risk level
    // come from Operation.
    e.username = clip(std::move(e.username));
    e.object = clip(std::move(e.object));
    e.device = clip(std::move(e.device));
    e.detail = clip(std::move(e.detail));
    return e;
}

}  // namespace devmanager
