// kovacli audit event-distribution: each event category's share, printed as
// the Manager sends it (no normalisation).
#include <fmt/ostream.h>

#include "manager/cmd/audit_commands.h"
#include "manager/cmd/audit_statistics.h"
#include "manager/cmd/call.h"
#include "manager/cmd/json_output.h"
#include "manager/cmd/table.h"

namespace kova {
namespace {

using EventDistribution = pb::Audit::EventDistributions::EventDistribution;

// Shares are fractions of 1 in single precision; the percentage stays single.
std::string share(float value) { return percent(value * 100.0f); }

// Writes the title as given, so callers supply their own newlines, then a one-row table with six
// category headers and each category's share as a percentage.
void printSection(std::ostream& out, std::string_view title, const EventDistribution& d) {
    fmt::print(out, "{}", title);
    Table table(out, kListTable, RowEnd::tab);
    table.header({"AUTHENTICATION", "NETWORK MANAGEMENT", "USER MANAGEMENT", "SERVER MANAGEMENT",
                  "CONFIG MANAGEMENT", "SERVER ACCESS"});
    // Values are matched to headers by position only, so both lists must keep the same order. A
    // share of 0.25 becomes 25.0f before percent formats it.
    table.row(share(d.authentication()), share(d.network_management()), share(d.user_management()),
              share(d.service_management()), share(d.config_management()), share(d.service_access()));
    table.flush();
}

// A failed call returns its error and prints nothing. With --json the raw reply is printed;
// otherwise the all-events section is printed first, then the alarm section.
util::Status runGetAuditEventDistribution(App& app, const pb::Audit::TimeRange& range, bool json) {
    auto reply = callAuthorized(app, &ManagerClient::AuditGetEventDistribution, range,
                                "failed to get audit event distribution");
    if (!reply.ok()) return reply.error();
    if (json) return printJSON(app, *reply);
    printSection(app.out, "\nAll Events Percentages: \n\n", reply->all());
    printSection(app.out, "\nAlarm Events Percentages: \n\n", reply->alarm());
    return {};
}

}  // namespace

// The command gets its names from this file and the runner, which receives a TimeRange and the
// JSON choice; newStatisticsCmd builds the rest.
std::unique_ptr<cli::Command> newGetAuditEventDistributionCmd(App& app) {
    return newStatisticsCmd(
        app, {"event-distribution", "Get audit event distribution", "Get log audit Distribution "},
        runGetAuditEventDistribution);
}

}  // namespace kova
