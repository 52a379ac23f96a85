#include "cmd/audit/shared/log_entry.h"

#include <fmt/ostream.h>

#include <string>

#include "cmd/audit/shared/filters.h"
#include "cmd/audit/shared/format.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/table.h"

namespace kova {

void printLogEntry(std::ostream& out, const pb::Audit::Log::Info& entry) {
    fmt::print(out, "{}\n", std::string(50, '-'));
    printEscaped(out, "ID: {}\n", entry.id());
    printEscaped(out, "DEVICE: {} | VIRTUAL IP: {}\n", entry.device(), entry.virtual_ip());
    printEscaped(out, "USERNAME: {} | USER TYPE: {}\n", entry.username(),
                 listCell(entry.user_types(), ListForm::commas, ""));
    printEscaped(out, "OPERATION: {} | OBJECT: {}\n", entry.operation(), entry.object());
    printEscaped(out, "EVENT TYPE: {} | RISK LEVEL: {}\n",
                 listCell(entry.event_types(), ListForm::commas, ""),
                 listCell(entry.risk_levels(), ListForm::commas, ""));
    printEscaped(out, "OPERATION RESULT: {}\n", entry.operation_result());
    printEscaped(out, "OVERVIEW: {}\n", entry.overview());
    // The detail too stays on its line: outsiders can put text into it, and
    // a line feed of theirs would start a forged entry.
    printEscaped(out, "DETAIL: {}\n", entry.detail());
    printEscaped(out, "LOG TIME: {}\n", formatLogTime(entry.log_time()));
}

}  // namespace kova
