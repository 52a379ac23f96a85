// kovacli audit time-trend: the report's counts over time.
#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/statistics_cmd.h"
#include "cmdutil/json/output.h"

namespace kova {
namespace {

// Fetches the trend through callAuthorized and returns its error before anything is printed if the
// call fails. JSON layout prints the reply as it came, and any other layout goes to printTrends
// with one heading for all events and one for alarm events.
util::Status runAuditTimeTrend(App& app, const pb::Audit::TimeRange& range, StatisticsLayout layout) {
    auto trends =
        callAuthorized(app, &ManagerClient::AuditGetReportTimeTrend, range, "failed to get audit time trend");
    if (!trends.ok()) return trends.error();
    if (layout == StatisticsLayout::json) return printJson(app, *trends);
    printTrends(app.out, *trends, "\nAll time trends: \n\n", "\nAlarm time trends: \n\n", layout);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuditTimeTrendCmd(App& app) {
    return newStatisticsCmd(app, {"time-trend", "Get audit time trend", "Get log audit time trend ", true},
                            runAuditTimeTrend);
}

}  // namespace kova
