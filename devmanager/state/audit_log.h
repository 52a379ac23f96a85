// The audit log: appending entries, selecting them by the filters of a log
// request, the statistics over a period and the CSV export.
#pragma once

#include <grpcpp/support/status.h>

#include <cstdint>
#include <string>
#include <vector>

#include "manager/web-manager/api.grpc.pb.h"
#include "state/state.h"

namespace devmanager::audit {

namespace pb = manager::v25::web_manager;

// The log keeps this many newest entries; older ones are dropped.
inline constexpr std::size_t kMaxEntries = 5000;

// Gives entry the next id, an overview when it has none, and appends it.
void append(State& state, AuditEntry entry);

// "2025-01-31T09:05:07.123Z"
std::string rfc3339Ms(int64_t ms);

// The half-open period [from, to) in milliseconds.
struct Period {
    int64_t from = 0;
    int64_t to = 0;
};
// The period of a time range relative to now: the last three days, week or
// 30 days, or the explicit range of "selfDefine" (an empty word means three
// days). Explicit times with another word are ignored.
grpc::Status resolvePeriod(const pb::Audit::TimeRange& range, int64_t now, Period& period);
// The checks of resolvePeriod without a clock, for saved templates.
grpc::Status checkTimeRange(const pb::Audit::TimeRange& range);
// The filter words of the three lists.
grpc::Status checkFilterWords(const google::protobuf::RepeatedPtrField<std::string>& userTypes,
                              const google::protobuf::RepeatedPtrField<std::string>& eventTypes,
                              const google::protobuf::RepeatedPtrField<std::string>& riskLevels);

// The entries that match request within its period, newest first.
struct Selection {
    std::vector<const AuditEntry*> entries;
    grpc::Status status;
};
Selection select(const State& state, const pb::Audit::Log::ListRequest& request, int64_t now);
// The entries within a period, for the statistics.
std::vector<const AuditEntry*> within(const State& state, const Period& period);

bool isAlarm(const AuditEntry& entry);

void fillInfo(const AuditEntry& entry, pb::Audit::Log::Info& info);
// The entries as CSV text with a header line.
std::string toCsv(const std::vector<const AuditEntry*>& entries);

// Statistics over the entries of a period.
void countEvents(const std::vector<const AuditEntry*>& entries, pb::Audit::EventCount& reply);
// Counts per bucket; buckets of 6 hours for up to three days, of a day for
// up to 31 days, wider for longer periods, labelled with their local start.
void eventTrend(const std::vector<const AuditEntry*>& entries, const Period& period,
                pb::Audit::Trends& reply);
// Counts per local hour of the day, 00:00 to 23:00.
void hourOfDayTrend(const std::vector<const AuditEntry*>& entries, pb::Audit::Trends& reply);
void riskDistribution(const std::vector<const AuditEntry*>& entries,
                      pb::Audit::RiskLevelDistributions& reply);
void eventDistribution(const std::vector<const AuditEntry*>& entries, pb::Audit::EventDistributions& reply);
void userDistribution(const std::vector<const AuditEntry*>& entries, pb::Audit::UserDistributions& reply);
// Up to ten users by alarm count, largest first.
void topUsers(const std::vector<const AuditEntry*>& entries, pb::Audit::UserTopAlarms& reply);

}  // namespace devmanager::audit
