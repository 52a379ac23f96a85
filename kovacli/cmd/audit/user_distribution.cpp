// kovacli audit user-distribution: each user category's share of the events,
// normalised by the sum of the shares received.
#include <fmt/ostream.h>

#include <cmath>

#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/chart.h"
#include "cmd/audit/shared/statistics_cmd.h"
#include "cmdutil/json/output.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

using UserDistribution = pb::Audit::UserDistributions::UserDistribution;

// Prints the title, then a one-row table with each category's percentage and their total, then one
// share bar per category in chart layout.
void printUserSection(std::ostream& out, std::string_view title, const UserDistribution& d,
                      StatisticsLayout layout) {
    fmt::print(out, "{}", title);
    // The sum is taken in single precision, in this order, like the shares.
    // A share that is not a number leaves the sum, and so every part, unknown.
    const float sum =
        d.service_admin() + d.network_admin() + d.regular_user() + d.short_term_user() + d.system();
    auto part = [sum](float value) {
        // For example, shares 1, 1, 2, 0 and 0 give a sum of 4 and parts of 25, 25, 50, 0 and 0. A
        // sum of zero or below makes every part 0 instead of dividing.
        return sum > 0 || std::isnan(sum) ? static_cast<double>(value) / static_cast<double>(sum) * 100 : 0.0;
    };
    // Parts are taken in column order, which differs from the order of the sum.
    const double networkAdmin = part(d.network_admin());
    const double serviceAdmin = part(d.service_admin());
    const double regularUser = part(d.regular_user());
    const double shortTermUser = part(d.short_term_user());
    const double system = part(d.system());
    // Adds the parts in a fixed order, so the total can differ slightly from 100 through rounding.
    // When all shares are zero the total is 0, not 100.
    const double total = system + (((networkAdmin + serviceAdmin) + regularUser) + shortTermUser);

    Table table(out);
    table.header({"NETWORK ADMIN", "SERVICE ADMIN", "REGULAR USER", "TEMP USER", "SYSTEM", "TOTAL"});
    table.row(percent(networkAdmin), percent(serviceAdmin), percent(regularUser), percent(shortTermUser),
              percent(system), percent(total));
    table.flush();
    if (layout == StatisticsLayout::chart) {
        // Each bar uses the same percentage text as its table cell, and the unrounded part sets
        // its size. short_term_user appears as TEMP USER.
        printShareBars(out, {{"NETWORK ADMIN", percent(networkAdmin), networkAdmin},
                             {"SERVICE ADMIN", percent(serviceAdmin), serviceAdmin},
                             {"REGULAR USER", percent(regularUser), regularUser},
                             {"TEMP USER", percent(shortTermUser), shortTermUser},
                             {"SYSTEM", percent(system), system}});
    }
}

// One reply fills both sections: all events first, then alarm events. JSON prints the reply
// instead of either section.
util::Status runAuditUserDistribution(App& app, const pb::Audit::TimeRange& range, StatisticsLayout layout) {
    auto reply = callAuthorized(app, &ManagerClient::AuditGetUserDistribution, range,
                                "failed to get audit user distribution");
    if (!reply.ok()) return reply.error();
    if (layout == StatisticsLayout::json) return printJson(app, *reply);
    printUserSection(app.out, "\nAll Event User Distribution Percentages: \n\n", reply->all(), layout);
    printUserSection(app.out, "\nAlarm Event User Distribution Percentages: \n\n", reply->alarm(), layout);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuditUserDistributionCmd(App& app) {
    return newStatisticsCmd(
        app, {"user-distribution", "Get audit user distribution", "Get log audit user distribution ", true},
        runAuditUserDistribution);
}

}  // namespace kova
