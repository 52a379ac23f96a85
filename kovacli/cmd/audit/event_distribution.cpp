// kovacli audit event-distribution: each event category's share, printed as
// the Manager sends it (no normalisation).
#include <fmt/ostream.h>

#include <array>
#include <utility>
#include <vector>

#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/chart.h"
#include "cmd/audit/shared/statistics_cmd.h"
#include "cmdutil/json/output.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

using EventDistribution = pb::Audit::EventDistributions::EventDistribution;

// Shares are fractions of 1 in single precision; the percentage stays single.
std::string eventShare(float value) { return percent(value * 100.0f); }

// Prints title, then a one-row table of the six categories' percentages. In chart layout only, it
// then adds one bar per category, scaled by the unmultiplied fractions.
void printEventSection(std::ostream& out, std::string_view title, const EventDistribution& d,
                       StatisticsLayout layout) {
    fmt::print(out, "{}", title);
    // Labels pair with fields by position, so SERVER MANAGEMENT shows service_management. The
    // array fixes the column order for the header, the row and the bars. Because the header and
    // row index it 0 to 5 by hand, a seventh entry would need both calls extended.
    const std::array<std::pair<std::string_view, float>, 6> shares = {{
        {"AUTHENTICATION", d.authentication()},
        {"NETWORK MANAGEMENT", d.network_management()},
        {"USER MANAGEMENT", d.user_management()},
        {"SERVER MANAGEMENT", d.service_management()},
        {"CONFIG MANAGEMENT", d.config_management()},
        {"SERVER ACCESS", d.service_access()},
    }};
    Table table(out, kListTable, RowEnd::tab);
    table.header({shares[0].first, shares[1].first, shares[2].first, shares[3].first, shares[4].first,
                  shares[5].first});
    table.row(eventShare(shares[0].second), eventShare(shares[1].second), eventShare(shares[2].second),
              eventShare(shares[3].second), eventShare(shares[4].second), eventShare(shares[5].second));
    table.flush();
    if (layout == StatisticsLayout::chart) {
        std::vector<ShareBar> bars;
        // A bar gets the raw fraction, such as 0.25, while its label shows eventShare(0.25), 25%.
        // Bars are scaled against the largest share, so the missing factor of 100 does not change
        // their lengths.
        for (const auto& [name, share] : shares) bars.push_back({name, eventShare(share), share});
        printShareBars(out, bars);
    }
}

// JSON layout prints the whole reply and skips the tables. Otherwise the all-events section is
// printed before the alarm-events section, each in the same layout.
util::Status runAuditEventDistribution(App& app, const pb::Audit::TimeRange& range, StatisticsLayout layout) {
    auto reply = callAuthorized(app, &ManagerClient::AuditGetEventDistribution, range,
                                "failed to get audit event distribution");
    if (!reply.ok()) return reply.error();
    if (layout == StatisticsLayout::json) return printJson(app, *reply);
    printEventSection(app.out, "\nAll Events Percentages: \n\n", reply->all(), layout);
    printEventSection(app.out, "\nAlarm Events Percentages: \n\n", reply->alarm(), layout);
    return {};
}

}  // namespace

// Passes true, as event-trend and risk-level-distribution do; their runs all check for the chart
// layout.
std::unique_ptr<cli::Command> newAuditEventDistributionCmd(App& app) {
    return newStatisticsCmd(
        app, {"event-distribution", "Get audit event distribution", "Get log audit Distribution ", true},
        runAuditEventDistribution);
}

}  // namespace kova
