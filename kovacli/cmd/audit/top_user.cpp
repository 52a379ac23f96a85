// kovacli audit top-user: the users with the most alarm events, all of those
// the Manager sends, largest count first.
#include <fmt/ostream.h>

#include <algorithm>
#include <vector>

#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/chart.h"
#include "cmd/audit/shared/statistics_cmd.h"
#include "cmdutil/json/output.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

// The JSON layout prints the reply in the Manager's order. Only the table and chart layouts use
// the sorted copy.
util::Status runAuditTopUser(App& app, const pb::Audit::TimeRange& range, StatisticsLayout layout) {
    auto reply =
        callAuthorized(app, &ManagerClient::AuditGetTopUsers, range, "failed to get audit top users");
    if (!reply.ok()) return reply.error();
    if (layout == StatisticsLayout::json) return printJson(app, *reply);
    // The alarms are copied into a vector because the reply's repeated field is read-only here and
    // has to be sorted.
    std::vector<pb::Audit::UserTopAlarms::UserTopAlarm> alarms(reply->alarms().begin(),
                                                               reply->alarms().end());
    // A stable sort with greater on value puts the largest count first and keeps the Manager's
    // order among equal counts. For example, users a, b and c with counts 3, 7 and 3 come out as b
    // (7), a (3), c (3).
    std::ranges::stable_sort(alarms, std::ranges::greater(), &pb::Audit::UserTopAlarms::UserTopAlarm::value);

    fmt::print(app.out, "\nTop 10 Users by Alerts: \n\n");
    // The underline is one dash longer than its header word.
    const auto header = [](Table& table) {
        table.headerLine({"USERNAME", "EVENT NUM"});
        table.headerLine({"--------", "----------"});
    };
    if (layout == StatisticsLayout::chart) {
        // Each chart row holds the name and the count as text for its cells, and the count again
        // as a double for its bar. The same header lambda is passed in, so both layouts print the
        // same headings.
        std::vector<BarRow> rows;
        for (const auto& alarm : alarms) {
            rows.push_back(
                {{alarm.audit_name(), std::to_string(alarm.value())}, static_cast<double>(alarm.value())});
        }
        printBarTable(app.out, kListTable, header, rows, chartColumns());
        return {};
    }
    Table table(app.out);
    header(table);
    // One row per alarm, in sorted order, with no limit on how many rows are printed.
    for (const auto& alarm : alarms) table.row(alarm.audit_name(), alarm.value());
    table.flush();
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuditTopUserCmd(App& app) {
    return newStatisticsCmd(app,
                            {"top-user", "Get audit top user", "Get log audit top user (most events) ", true},
                            runAuditTopUser);
}

}  // namespace kova
