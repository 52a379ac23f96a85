// kovacli audit event-trend: event counts over the period.
#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/statistics_cmd.h"
#include "cmdutil/json/output.h"

namespace kova {
namespace {

// The titles go to printTrends in the order all, then alarm, together with the layout. JSON layout
// bypasses printTrends and prints the reply whole.
util::Status runAuditEventTrend(App& app, const pb::Audit::TimeRange& range, StatisticsLayout layout) {
    auto trends =
        callAuthorized(app, &ManagerClient::AuditGetEventTrend, range, "failed to get audit event trend");
    if (!trends.ok()) return trends.error();
    if (layout == StatisticsLayout::json) return printJson(app, *trends);
    printTrends(app.out, *trends, "\nAll event trends: \n\n", "\nAlarm event trends: \n\n", layout);
    return {};
}

}  // namespace

// The true field, also set by event-distribution and risk-level-distribution, goes with runs that
// handle the chart layout.
std::unique_ptr<cli::Command> newAuditEventTrendCmd(App& app) {
    return newStatisticsCmd(app, {"event-trend", "Get audit event trend", "Get log audit event trend ", true},
                            runAuditEventTrend);
}

}  // namespace kova
