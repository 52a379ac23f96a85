// kovacli audit risk-level-distribution: each risk level's share, adjusted so
// the four percentages add up to 100 where a hundredth here and there does it.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/chart.h"
#include "cmd/audit/shared/statistics_cmd.h"
#include "cmdutil/json/output.h"

namespace kova {
namespace {

// Widens to double before multiplying by 100, so adjustPercentages works on doubles. For example,
// a share of 0.125f gives 12.5.
double riskLevelShare(float value) { return static_cast<double>(value) * 100; }

// JSON layout prints the Manager's unadjusted reply. Only text and chart output go through
// adjustPercentages.
util::Status runAuditRiskLevelDistribution(App& app, const pb::Audit::TimeRange& range,
                                           StatisticsLayout layout) {
    auto reply = callAuthorized(app, &ManagerClient::AuditGetRiskLevelDistribution, range,
                                "failed to get audit risk level distribution");
    if (!reply.ok()) return reply.error();
    if (layout == StatisticsLayout::json) return printJson(app, *reply);
    // The binding takes the adjusted values in argument order: high, medium, low, normal.
    // Reordering either side would swap the labels.
    const auto [high, medium, low, normal] =
        adjustPercentages(riskLevelShare(reply->high()), riskLevelShare(reply->medium()),
                          riskLevelShare(reply->low()), riskLevelShare(reply->normal()));
    fmt::print(app.out, "\nRisk Level Distribution Percentages:\n");
    fmt::print(app.out, "HIGH: {}    MEDIUM: {}    LOW: {}    NORMAL: {}\n", percent(high), percent(medium),
               percent(low), percent(normal));
    if (layout == StatisticsLayout::chart) {
        // Bars use the adjusted percentages, so their lengths agree with the figures printed
        // above.
        printShareBars(app.out, {{"HIGH", percent(high), high},
                                 {"MEDIUM", percent(medium), medium},
                                 {"LOW", percent(low), low},
                                 {"NORMAL", percent(normal), normal}});
    }
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuditRiskLevelDistributionCmd(App& app) {
    return newStatisticsCmd(app,
                            {"risk-level-distribution", "Get audit risk level distribution",
                             "Get log audit risk level distribution ", true},
                            runAuditRiskLevelDistribution);
}

}  // namespace kova
