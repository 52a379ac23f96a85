// kovacli audit templates: every saved template as a table aligned by display
// width, so names in Han script line up.
#include <fmt/ostream.h>

#include <algorithm>
#include <array>
#include <vector>

#include "client/call.h"
#include "cmd/audit/audit.h"
#include "cmd/audit/shared/filters.h"
#include "cmd/audit/shared/format.h"
#include "cmdutil/json/output.h"
#include "cmdutil/table.h"
#include "text/escape.h"
#include "text/width.h"

namespace kova {
namespace {

constexpr size_t kColumns = 7;
using TemplateRow =
    std::array<std::string, kColumns>;  // ID, Name, User, UserTypes, EventTypes, RiskLevels, TimeRange

const TemplateRow kHeaders = {"ID",          "TEMPLATE NAME", "USER",      "USER TYPES",
                              "EVENT TYPES", "RISK LEVELS",   "TIME RANGE"};

// The span word ("threeDay" when empty), or a self-defined span's two times.
std::string timeRangeText(const pb::Audit::TimeRange& range) {
    const std::string word = range.type().empty() ? "threeDay" : range.type();
    if (word != "selfDefine" || range.range_size() != 2) return word;
    return fmt::format("{} ~ {}", localTimeText(range.range(0) / 1000), localTimeText(range.range(1) / 1000));
}

// The cells as shown: control characters escaped before the widths are taken.
TemplateRow templateRow(const pb::Audit::Template::Info& tmpl) {
    // A template without a time range reads as an empty one.
    TemplateRow row = {tmpl.audit_id(),
                       tmpl.audit_name(),
                       tmpl.username(),
                       listCell(tmpl.user_types(), ListForm::commas, ""),
                       listCell(tmpl.event_types(), ListForm::commas, ""),
                       listCell(tmpl.risk_levels(), ListForm::commas, ""),
                       timeRangeText(tmpl.time_range())};
    for (std::string& cell : row) cell = text::escapeControls(cell, text::EscapeMode::line);
    return row;
}

std::array<size_t, kColumns> colWidths(const std::vector<TemplateRow>& rows) {
    std::array<size_t, kColumns> widths{};
    for (size_t i = 0; i < kColumns; ++i) {
        widths[i] = text::displayWidth(kHeaders[i]);
        for (const TemplateRow& row : rows) widths[i] = std::max(widths[i], text::displayWidth(row[i]));
    }
    return widths;
}

// Every cell padded to its column, the last one too, two spaces between.
void printLine(std::ostream& out, const TemplateRow& cells, const std::array<size_t, kColumns>& widths) {
    for (size_t i = 0; i < kColumns; ++i) {
        fmt::print(out, "{}{}", i == 0 ? "" : "  ", padString(cells[i], widths[i]));
    }
    fmt::print(out, "\n");
}

util::Status runAuditTemplates(App& app, bool json) {
    auto list =
        callAuthorized(app, &ManagerClient::AuditListTemplates, pb::Empty(), "failed to get audit templates");
    if (!list.ok()) return list.error();
    if (json) return printJson(app, *list);
    fmt::print(app.out, "\nAudit templates:\n\n");

    std::vector<TemplateRow> rows;
    for (const auto& tmpl : list->templates()) rows.push_back(templateRow(tmpl));
    const auto widths = colWidths(rows);
    TemplateRow rule;
    for (size_t i = 0; i < kColumns; ++i) rule[i] = std::string(widths[i], '-');

    printLine(app.out, kHeaders, widths);
    printLine(app.out, rule, widths);
    for (const TemplateRow& row : rows) printLine(app.out, row, widths);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuditTemplatesCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>(
        "templates", "Get audit templates",
        "Get all log audit templates. \n\t\tThe user can then choose a template based on its name");
    auto json = std::make_shared<bool>(false);
    addJsonFlag(*cmd, app, *json);
    cmd->run = [&app, json](cli::Command&, const cli::Args&) { return runAuditTemplates(app, *json); };
    return cmd;
}

}  // namespace kova
