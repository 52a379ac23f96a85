// --chart on the audit statistics: a bar beside each value, all bars of a
// table on one scale where the largest value fills the room the table
// leaves on the terminal, and a sparkline under each trend.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "client/app.h"
#include "cmdutil/table.h"

namespace kova {

// Bars are never narrower than this, however wide the table.
inline constexpr int kMinChartWidth = 10;

// The columns a chart may fill: those of standard output's terminal
// ($COLUMNS first, 80 when it is no terminal).
int chartColumns();

struct BarRow {
    std::vector<std::string> cells;
    double value;  // what the bar shows
};

// The table in style (header lines from writeHeader, if any), each row
// followed by its bar; the widest bar takes what the rows leave of columns,
// at least kMinChartWidth. A value that is no finite number gets no bar and
// does not count towards the scale.
void printBarTable(std::ostream& out, TableStyle style, const std::function<void(Table&)>& writeHeader,
                   const std::vector<BarRow>& rows, int columns);

// One share of a distribution: its name, its text ("12.50%") and its size.
struct ShareBar {
    std::string_view name;
    std::string text;
    double value;
};

// Under a distribution's table, after a blank line: one line per share with
// its bar, all on one scale.
void printShareBars(std::ostream& out, const std::vector<ShareBar>& shares);

// "▁▃█▂  max 8 at 2026-01-03": a trend in one line, at most columns wide
// (at least kMinChartWidth characters of sparkline); nothing for an empty
// trend, "max 0" alone for an all-zero one.
void printTrendSparkline(std::ostream& out,
                         const google::protobuf::RepeatedPtrField<pb::Audit::Trends::Trend>& trend,
                         int columns);

}  // namespace kova
