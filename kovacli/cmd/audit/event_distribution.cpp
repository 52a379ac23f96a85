// kovacli audit event-distribution: each event category's share, printed as
// the Manager sends it (no normalisation).
#include <fmt/ostream.h>

#include "cmd/audit/audit.h"
#include "cmd/audit/statistics.h"
#include "client/call.h"
#include "cmdutil/json_output.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

using EventDistribution = pb::Audit::EventDistributions::EventDistribution;

// Shares are fractions of 1 in single precision; the percentage stays single.
std::string eventShare(float value) { return percent(value * 100.0f); }

void printEventSection(std::ostream& out, std::string_view title, const EventDistribution& d) {
    fmt::print(out, "{}", title);
    Table table(out, kListTable, RowEnd::tab);
    table.header({"AUTHENTICATION", "NETWORK MANAGEMENT", "USER MANAGEMENT", "SERVER MANAGEMENT",
                  "CONFIG MANAGEMENT", "SERVER ACCESS"});
    table.row(eventShare(d.authentication()), eventShare(d.network_management()), eventShare(d.user_management()),
              eventShare(d.service_management()), eventShare(d.config_management()), eventShare(d.service_access()));
    table.flush();
}

util::Status runAuditEventDistribution(App& app, const pb::Audit::TimeRange& range, bool json) {
    auto reply = callAuthorized(app, &ManagerClient::AuditGetEventDistribution, range,
                                "failed to get audit event distribution");
    if (!reply.ok()) return reply.error();
    if (json) return printJson(app, *reply);
    printEventSection(app.out, "\nAll Events Percentages: \n\n", reply->all());
    printEventSection(app.out, "\nAlarm Events Percentages: \n\n", reply->alarm());
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuditEventDistributionCmd(App& app) {
    return newStatisticsCmd(
        app, {"event-distribution", "Get audit event distribution", "Get log audit Distribution "},
        runAuditEventDistribution);
}

}  // namespace kova
