/*
 * Draws the audit commands' terminal charts. printBarTable renders a table into a buffer, measures
 * its rows, and appends to each row a bar scaled to the largest finite value and to the columns
 * left over. printShareBars feeds it name and percentage rows at standard output's width.
 * printTrendSparkline draws a trend's values as one sparkline followed by its peak. Chart widths
 * never drop below kMinChartWidth, even on a narrow terminal.
 */
#include "cmd/audit/shared/chart.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "text/bars.h"
#include "text/escape.h"
#include "text/width.h"
#include "util/terminal.h"

namespace kova {
namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Takes the columns left after the used ones, clamping used to columns so the result never goes
// negative, then raises it to kMinChartWidth. For example, 80 columns with 30 used gives 50, and
// 80 with 100 used gives kMinChartWidth.
int roomLeft(int columns, std::size_t used) {
    return std::max(columns - static_cast<int>(std::min<std::size_t>(used, columns)), kMinChartWidth);
}

}  // namespace

int chartColumns() { return util::terminalColumns(STDOUT_FILENO); }

void printBarTable(std::ostream& out, TableStyle style, const std::function<void(Table&)>& writeHeader,
                   const std::vector<BarRow>& rows, int columns) {
    // Rows ending in a tab are padded to one width, so the bars line up
    // right after them.
    std::ostringstream rendered;
    Table table(rendered, style, RowEnd::tab);
    if (writeHeader) writeHeader(table);
    for (const BarRow& row : rows) table.rowCells(row.cells);
    table.flush();

    const std::vector<std::string> lines = splitLines(rendered.str());
    // Relies on the table writing header lines first and then one line per row, so the rows are
    // the last rows.size() lines.
    const std::size_t firstRow = lines.size() - rows.size();
    // Only the first row is measured, because the tab row end pads every row to the same width.
    const std::size_t rowWidth = rows.empty() ? 0 : text::displayWidth(lines[firstRow]);
    const int width = roomLeft(columns, rowWidth);
    // A value that is no finite number gets no bar and leaves the scale to the others.
    double max = 0;
    for (const BarRow& row : rows) {
        if (std::isfinite(row.value)) max = std::max(max, row.value);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < firstRow) {
            out << lines[i] << '\n';
            continue;
        }
        const std::string bar = text::bar(rows[i - firstRow].value, max, width);
        std::string line = lines[i] + bar;
        // With no bar, the tab padding would leave trailing spaces, so they are trimmed.
        if (bar.empty()) line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    }
}

void printShareBars(std::ostream& out, const std::vector<ShareBar>& shares) {
    std::vector<BarRow> rows;
    for (const ShareBar& share : shares) rows.push_back({{std::string(share.name), share.text}, share.value});
    out << '\n';
    printBarTable(out, kListTable, nullptr, rows, chartColumns());
}

void printTrendSparkline(std::ostream& out,
                         const google::protobuf::RepeatedPtrField<pb::Audit::Trends::Trend>& trend,
                         int columns) {
    if (trend.empty()) return;
    std::vector<double> values;
    const pb::Audit::Trends::Trend* peak = &trend[0];
    for (const auto& point : trend) {
        values.push_back(static_cast<double>(point.value()));
        // Strict greater-than keeps the earliest point of a tied maximum. For values 3, 5, 5, the
        // peak is the second point.
        if (point.value() > peak->value()) peak = &point;
    }
    std::string summary = fmt::format("max {}", peak->value());
    // A peak of zero or below names no time, since every point is then at most zero.
    if (peak->value() > 0) {
        summary += " at " + text::escapeControls(peak->timestamp(), text::EscapeMode::line);
    }
    // Two columns are reserved for the two spaces between the sparkline and the summary.
    const int width = roomLeft(columns, text::displayWidth(summary) + 2);
    out << '\n' << text::sparkline(values, width) << "  " << summary << '\n';
}

}  // namespace kova
