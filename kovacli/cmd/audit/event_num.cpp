// kovacli audit event-num: how many events and alarm events the period holds.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/statistics_cmd.h"
#include "cmdutil/json/output.h"

namespace kova {
namespace {

// JSON layout prints the reply as it came. Every other layout prints the two counts on one line.
util::Status runAuditEventNum(App& app, const pb::Audit::TimeRange& range, StatisticsLayout layout) {
    auto count =
        callAuthorized(app, &ManagerClient::AuditGetEventCount, range, "failed to get audit event num");
    if (!count.ok()) return count.error();
    if (layout == StatisticsLayout::json) return printJson(app, *count);
    fmt::print(app.out, "event num = {}, alarm event num = {} \n", count->event_num(),
               count->alarm_event_num());
    return {};
}

}  // namespace

// No fourth field is passed, and this run treats every non-JSON layout the same.
std::unique_ptr<cli::Command> newAuditEventNumCmd(App& app) {
    return newStatisticsCmd(app, {"event-num", "Get audit event num", "Get log audit event count "},
                            runAuditEventNum);
}

}  // namespace kova
