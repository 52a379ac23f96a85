// kovacli audit risk-level-distribution: each risk level's share, adjusted so
// the four percentages add up to 100 where a hundredth here and there does it.
#include <fmt/ostream.h>

#include "manager/cmd/audit_commands.h"
#include "manager/cmd/audit_statistics.h"
#include "manager/cmd/call.h"
#include "manager/cmd/json_output.h"

namespace kova {
namespace {

// The value is widened to double before scaling, so 0.1f gives about 10.000000149, and
// adjustPercentages works on doubles.
double share(float value) { return static_cast<double>(value) * 100; }

util::Status runGetAuditRiskLevelDistribution(App& app, const pb::Audit::TimeRange& range, bool json) {
    auto reply = callAuthorized(app, &ManagerClient::AuditGetRiskLevelDistribution, range,
                                "failed to get audit risk level distribution");
    if (!reply.ok()) return reply.error();
    if (json) return printJSON(app, *reply);
    // The shares go in as high, medium, low, normal and are bound back in that order. Swapping
    // arguments here would put the wrong value under each label.
    const auto [high, medium, low, normal] =
        adjustPercentages(share(reply->high()), share(reply->medium()), share(reply->low()), share(reply->normal()));
    fmt::print(app.out, "\nRisk Level Distribution Percentages:\n");
    // {:.2f} rounds each value to two decimals, for example 33.333 prints as 33.33.
    fmt::print(app.out, "HIGH: {:.2f}%    MEDIUM: {:.2f}%    LOW: {:.2f}%    NORMAL: {:.2f}%\n", high, medium, low,
               normal);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newGetAuditRiskLevelDistributionCmd(App& app) {
    return newStatisticsCmd(app,
                            {"risk-level-distribution", "Get audit risk level distribution",
                             "Get log audit risk level distribution "},
                            runGetAuditRiskLevelDistribution);
}

}  // namespace kova
