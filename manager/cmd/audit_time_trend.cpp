// kovacli audit time-trend: the report's counts over time.
#include "manager/cmd/audit_commands.h"
#include "manager/cmd/audit_statistics.h"
#include "manager/cmd/call.h"
#include "manager/cmd/json_output.h"

namespace kova {
namespace {

// A failed call returns its error. --json prints the raw reply. Otherwise printTrends writes the
// all-events trend and then the alarm trend, under the two titles in that order.
util::Status runGetAuditTimeTrend(App& app, const pb::Audit::TimeRange& range, bool json) {
    auto trends =
        callAuthorized(app, &ManagerClient::AuditGetReportTimeTrend, range, "failed to get audit time trend");
    if (!trends.ok()) return trends.error();
    if (json) return printJSON(app, *trends);
    printTrends(app.out, *trends, "\nAll time trends: \n\n", "\nAlarm time trends: \n\n");
    return {};
}

}  // namespace

// newStatisticsCmd is given only the names and this runner.
std::unique_ptr<cli::Command> newGetAuditTimeTrendCmd(App& app) {
    return newStatisticsCmd(app, {"time-trend", "Get audit time trend", "Get log audit time trend "},
                            runGetAuditTimeTrend);
}

}  // namespace kova
