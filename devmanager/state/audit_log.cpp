/*
 * Keeps the audit log in State and answers queries over it. append numbers each entry, fills in a
 * default overview and drops the oldest entries beyond kMaxEntries. select validates the filter
 * words and the time range, resolves a half-open Period and returns the matching entries newest
 * first. The remaining functions turn such a list of entry pointers into reply messages, counts,
 * trends, distributions, a top ten and CSV text. Times are milliseconds since the epoch, and an
 * entry is an alarm when its risk level is anything but normal.
 */
#include "state/audit_log.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <map>

#include "service/shared/error_status.h"
#include "service/shared/request_rules.h"
#include "service/shared/words.h"

namespace devmanager::audit {
namespace {

constexpr int64_t kHourMs = 3600LL * 1000;
// 9999-12-31T23:59:59.999Z: later times do not fit the log's time format.
constexpr int64_t kLatestMs = 253402300799999LL;

// Integer division rounding toward negative infinity, where C++ division truncates toward zero.
// floorDiv(-1, 1000) is -1, not 0, so a time just before the epoch falls in the previous second.
// ceilDiv rounds up by negating around floorDiv, so ceilDiv(7, 2) is -floorDiv(-7, 2), which is 4.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// Splits a millisecond time into local calendar fields using the process time zone; the
// milliseconds are floored to whole seconds first.
std::tm localTime(int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(ms, 1000));
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}

// Turns a repeated request field into the vector that rules::filterWords takes.
std::vector<std::string> words(const google::protobuf::RepeatedPtrField<std::string>& items) {
    return rules::filterWords(std::vector<std::string>(items.begin(), items.end()));
}

// Returns a fraction from 0 to 1, or 0 for an empty whole instead of dividing by zero. For
// example, 3 of 12 gives 0.25.
float share(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0f : static_cast<float>(static_cast<double>(part) / static_cast<double>(whole));
}

// Quotes a field only when it holds a comma, a quote, a CR or an LF, and doubles each inner quote.
// For example, a"b becomes "a""b" wrapped in quotes.
std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Counts of entries per value of one of their words, over all entries and
// over the alarm entries.
struct Tally {
    std::map<std::string, std::size_t> all;
    std::map<std::string, std::size_t> alarm;
    std::size_t allTotal = 0;
    std::size_t alarmTotal = 0;

    template <typename Field>
    Tally(const std::vector<const AuditEntry*>& entries, Field field) {
        for (const AuditEntry* e : entries) {
            ++all[e->*field];
            ++allTotal;
            if (isAlarm(*e)) {
                ++alarm[e->*field];
                ++alarmTotal;
            }
        }
    }
    // A word that never occurs gives a share of 0, and so does an empty tally.
    float allShare(std::string_view word) const { return share(count(all, word), allTotal); }
    float alarmShare(std::string_view word) const { return share(count(alarm, word), alarmTotal); }

private:
    static std::size_t count(const std::map<std::string, std::size_t>& m, std::string_view word) {
        auto it = m.find(std::string(word));
        return it == m.end() ? 0 : it->second;
    }
};

}  // namespace

// The id comes from a counter that only grows, so ids stay unique after old entries are trimmed. A
// missing overview is built as, for example, "alice delete user bob (failed)", with "someone" when
// no user is known. The surplus beyond kMaxEntries is removed from the front, where the oldest
// entries are.
void append(State& state, AuditEntry entry) {
    entry.id = std::to_string(state.counters.nextAuditId++);
    if (entry.overview.empty()) {
        entry.overview = (entry.username.empty() ? "someone" : entry.username) + " " + entry.operation;
        if (!entry.object.empty()) entry.overview += " " + entry.object;
        if (entry.result == words::kFailure) entry.overview += " (failed)";
    }
    state.auditLog.push_back(std::move(entry));
    if (state.auditLog.size() > kMaxEntries) {
        state.auditLog.erase(
            state.auditLog.begin(),
            state.auditLog.begin() + static_cast<std::ptrdiff_t>(state.auditLog.size() - kMaxEntries));
    }
}

// Formats the time in UTC with milliseconds. Because the seconds are floored, the remainder is
// always 0 to 999: for -1 ms the second is -1 and the remainder is 999.
std::string rfc3339Ms(int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(ms, 1000));
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms - seconds * 1000LL);
}

// An empty type and the fixed spans need no values. A self-defined span needs exactly two
// millisecond values, with a start that is not negative, the start before the end, and the end no
// later than kLatestMs.
grpc::Status checkTimeRange(const pb::Audit::TimeRange& range) {
    const std::string& type = range.type();
    if (type.empty() || type == words::kThreeDay || type == words::kOneWeek || type == words::kOneMonth) {
        return grpc::Status::OK;
    }
    if (type != words::kSelfDefine) return invalidf("invalid time span '{}'", type);
    if (range.range_size() != 2) return invalid("a self-defined time span needs a start and an end time");
    const int64_t start = range.range(0);
    const int64_t end = range.range(1);
    if (start < 0 || end > kLatestMs || start >= end) {
        return invalid("a self-defined time span needs 0 <= start < end, in milliseconds since the epoch");
    }
    return grpc::Status::OK;
}

// Produces the half-open period [from, to). The self-defined end is inclusive, hence the +1. The
// fixed spans reach back 3, 7 or 30 days and end at now + 1, so an entry stamped exactly now is
// included. An empty type gives the three-day span.
grpc::Status resolvePeriod(const pb::Audit::TimeRange& range, int64_t now, Period& period) {
    if (auto status = checkTimeRange(range); !status.ok()) return status;
    const std::string& type = range.type();
    if (type == words::kSelfDefine) {
        period = {range.range(0), range.range(1) + 1};
        return grpc::Status::OK;
    }
    const int64_t days = type == words::kOneWeek ? 7 : type == words::kOneMonth ? 30 : 3;
    period = {now - days * kDayMs, now + 1};
    return grpc::Status::OK;
}

// Checks the three filter lists against their word lists in turn and returns the first failure.
grpc::Status checkFilterWords(const google::protobuf::RepeatedPtrField<std::string>& userTypes,
                              const google::protobuf::RepeatedPtrField<std::string>& eventTypes,
                              const google::protobuf::RepeatedPtrField<std::string>& riskLevels) {
    auto asVector = [](const auto& items) { return std::vector<std::string>(items.begin(), items.end()); };
    if (auto s = rules::checkWords(asVector(userTypes), words::kAuditUserTypes, "user type"); !s.ok())
        return s;
    if (auto s = rules::checkWords(asVector(eventTypes), words::kEventTypes, "event type"); !s.ok()) return s;
    return rules::checkWords(asVector(riskLevels), words::kRiskLevels, "risk level");
}

bool isAlarm(const AuditEntry& entry) { return entry.riskLevel != words::kNormal; }

// Keeps the entries with from <= time < to, in log order.
std::vector<const AuditEntry*> within(const State& state, const Period& period) {
    std::vector<const AuditEntry*> out;
    for (const AuditEntry& e : state.auditLog) {
        if (e.time >= period.from && e.time < period.to) out.push_back(&e);
    }
    return out;
}

// On any validation failure the selection carries that status and no entries. Username, device and
// virtual IP are matched with rules::containsFolded, and the word filters go through words()
// first.
Selection select(const State& state, const pb::Audit::Log::ListRequest& request, int64_t now) {
    Selection selection;
    Period period;
    selection.status = checkFilterWords(request.user_types(), request.event_types(), request.risk_levels());
    if (selection.status.ok()) selection.status = resolvePeriod(request.time_range(), now, period);
    if (!selection.status.ok()) return selection;

    const auto userTypes = words(request.user_types());
    const auto eventTypes = words(request.event_types());
    const auto riskLevels = words(request.risk_levels());
    for (const AuditEntry* e : within(state, period)) {
        if (rules::containsFolded(e->username, request.username()) &&
            rules::containsFolded(e->device, request.device()) &&
            rules::containsFolded(e->virtualIp, request.virtual_ip()) &&
            rules::passesFilter(userTypes, e->userType) && rules::passesFilter(eventTypes, e->eventType) &&
            rules::passesFilter(riskLevels, e->riskLevel)) {
            selection.entries.push_back(e);
        }
    }
    // Newest first; of entries with the same time, the later written first.
    std::reverse(selection.entries.begin(), selection.entries.end());
    // stable_sort keeps the reversed order among equal times; without the reverse, the
    // earliest-written entry of a tie would come first.
    std::stable_sort(selection.entries.begin(), selection.entries.end(),
                     [](const AuditEntry* a, const AuditEntry* b) { return a->time > b->time; });
    return selection;
}

// user_types stays empty for an entry with no user type, while the event type and risk level are
// always added. The time is sent as UTC text.
void fillInfo(const AuditEntry& entry, pb::Audit::Log::Info& info) {
    info.set_id(entry.id);
    info.set_username(entry.username);
    info.set_operation(entry.operation);
    info.set_object(entry.object);
    info.set_device(entry.device);
    if (!entry.userType.empty()) info.add_user_types(entry.userType);
    info.add_event_types(entry.eventType);
    info.add_risk_levels(entry.riskLevel);
    info.set_operation_result(entry.result);
    info.set_overview(entry.overview);
    info.set_detail(entry.detail);
    info.set_log_time(rfc3339Ms(entry.time));
    info.set_virtual_ip(entry.virtualIp);
}

// The header and the fields array must stay in the same order, since each row is written by
// position. Every field goes through csvField, and rows end with a bare newline.
std::string toCsv(const std::vector<const AuditEntry*>& entries) {
    std::string out =
        "id,log_time,username,user_type,device,virtual_ip,operation,object,event_type,risk_level,result,overview,"
        "detail\n";
    for (const AuditEntry* e : entries) {
        const std::string fields[] = {
            e->id,     rfc3339Ms(e->time), e->username,  e->userType, e->device,   e->virtualIp, e->operation,
            e->object, e->eventType,       e->riskLevel, e->result,   e->overview, e->detail};
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (i) out += ',';
            out += csvField(fields[i]);
        }
        out += '\n';
    }
    return out;
}

// Reports the number of entries and the number of alarm entries among them.
void countEvents(const std::vector<const AuditEntry*>& entries, pb::Audit::EventCount& reply) {
    reply.set_event_num(entries.size());
    reply.set_alarm_event_num(static_cast<uint64_t>(
        std::count_if(entries.begin(), entries.end(), [](const AuditEntry* e) { return isAlarm(*e); })));
}

// The bucket width depends on the span: up to 3 days gives 6-hour buckets, up to 31 days gives
// daily buckets, and longer spans use whole days sized to give about 30 buckets at most. A 45-day
// span gives ceilDiv = 2, so two-day buckets.
void eventTrend(const std::vector<const AuditEntry*>& entries, const Period& period,
                pb::Audit::Trends& reply) {
    const int64_t span = period.to - period.from;
    const int64_t bucket = span <= 3 * kDayMs    ? 6 * kHourMs
                           : span <= 31 * kDayMs ? kDayMs
                                                 : ceilDiv(span, 30 * kDayMs) * kDayMs;
    // Buckets start on local boundaries (midnight, 06:00, ...).
    const int64_t offset = static_cast<int64_t>(localTime(period.from).tm_gmtoff) * 1000;
    // tm_gmtoff is the local offset east of UTC in seconds, taken at period.from. Shifting by it,
    // flooring to the bucket and shifting back gives the UTC instant of a local boundary. For
    // example, at UTC+2 with daily buckets, a bucket starts at 22:00 UTC, which is local midnight.
    const int64_t first = floorDiv(period.from + offset, bucket) * bucket - offset;
    // Enough buckets to reach period.to, so the first bucket may start before from and the last
    // may end after to.
    const int64_t count = ceilDiv(period.to - first, bucket);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t start = first + i * bucket;
        const std::tm tm = localTime(start);
        const std::string label = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", tm.tm_year + 1900,
                                              tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
        uint64_t all = 0, alarm = 0;
        // Each bucket scans all entries, so the work grows with buckets times entries. An entry
        // counts when its time lies in [start, start + bucket).
        for (const AuditEntry* e : entries) {
            if (e->time < start || e->time >= start + bucket) continue;
            ++all;
            if (isAlarm(*e)) ++alarm;
        }
        auto* a = reply.add_all();
        a->set_timestamp(label);
        a->set_value(all);
        auto* b = reply.add_alarm();
        b->set_timestamp(label);
        b->set_value(alarm);
    }
}

// Always produces 24 buckets by local hour of day, pooling every day in the list; the labels run
// from 00:00 to 23:00.
void hourOfDayTrend(const std::vector<const AuditEntry*>& entries, pb::Audit::Trends& reply) {
    uint64_t all[24] = {};
    uint64_t alarm[24] = {};
    for (const AuditEntry* e : entries) {
        const int hour = localTime(e->time).tm_hour;
        ++all[hour];
        if (isAlarm(*e)) ++alarm[hour];
    }
    for (int hour = 0; hour < 24; ++hour) {
        const std::string label = fmt::format("{:02}:00", hour);
        auto* a = reply.add_all();
        a->set_timestamp(label);
        a->set_value(all[hour]);
        auto* b = reply.add_alarm();
        b->set_timestamp(label);
        b->set_value(alarm[hour]);
    }
}

// Shares of all entries per risk level. A level outside the four named ones counts in the total
// but fills no field.
void riskDistribution(const std::vector<const AuditEntry*>& entries,
                      pb::Audit::RiskLevelDistributions& reply) {
    const Tally tally(entries, &AuditEntry::riskLevel);
    reply.set_high(tally.allShare(words::kHigh));
    reply.set_medium(tally.allShare(words::kMid));
    reply.set_low(tally.allShare(words::kLow));
    reply.set_normal(tally.allShare(words::kNormal));
}

// The all shares divide by every entry and the alarm shares only by the alarm entries, so each set
// of fields has its own denominator.
void eventDistribution(const std::vector<const AuditEntry*>& entries, pb::Audit::EventDistributions& reply) {
    const Tally tally(entries, &AuditEntry::eventType);
    auto fill = [&](pb::Audit::EventDistributions::EventDistribution& d, auto shareOf) {
        d.set_authentication(shareOf(words::kAuthentication));
        d.set_network_management(shareOf(words::kNetworkManagement));
        d.set_user_management(shareOf(words::kUserManagement));
        d.set_service_management(shareOf(words::kServiceManagement));
        d.set_config_management(shareOf(words::kConfigManagement));
        d.set_service_access(shareOf(words::kServiceAccess));
    };
    fill(*reply.mutable_all(), [&](std::string_view w) { return tally.allShare(w); });
    fill(*reply.mutable_alarm(), [&](std::string_view w) { return tally.alarmShare(w); });
}

void userDistribution(const std::vector<const AuditEntry*>& entries, pb::Audit::UserDistributions& reply) {
    // Same scheme as eventDistribution, over user types. Entries with an empty user type count in
    // the totals only.
    const Tally tally(entries, &AuditEntry::userType);
    auto fill = [&](pb::Audit::UserDistributions::UserDistribution& d, auto shareOf) {
        d.set_network_admin(shareOf(words::kNetworkAdmin));
        d.set_service_admin(shareOf(words::kServiceAdmin));
        d.set_regular_user(shareOf(words::kRegularUser));
        d.set_short_term_user(shareOf(words::kShortTermUser));
        d.set_system(shareOf(words::kSystem));
    };
    fill(*reply.mutable_all(), [&](std::string_view w) { return tally.allShare(w); });
    fill(*reply.mutable_alarm(), [&](std::string_view w) { return tally.alarmShare(w); });
}

// Counts alarm entries per non-empty username and reports at most ten users, highest count first.
void topUsers(const std::vector<const AuditEntry*>& entries, pb::Audit::UserTopAlarms& reply) {
    std::map<std::string, uint64_t> alarms;
    for (const AuditEntry* e : entries) {
        if (isAlarm(*e) && !e->username.empty()) ++alarms[e->username];
    }
    std::vector<std::pair<std::string, uint64_t>> ranked(alarms.begin(), alarms.end());
    // Ties keep name order, which the map gave.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (ranked.size() > 10) ranked.resize(10);
    for (const auto& [name, value] : ranked) {
        auto* alarm = reply.add_alarms();
        alarm->set_audit_name(name);
        alarm->set_value(value);
    }
}

}  // namespace devmanager::audit
