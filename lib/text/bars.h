// Bars and sparklines drawn with Unicode block elements, for charts in a
// terminal.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace text {

// A horizontal bar for value on a scale where max fills width columns,
// drawn in eighths of a column: full blocks (U+2588), then one of the left
// eighth blocks (U+258F to U+2589). Empty for 0 (or a negative value or one
// that is not a number), at least one eighth for any other value, never
// wider than width; with max 0 every bar is empty.
std::string bar(double value, double max, int width);

// One character per value, from U+2581 (lowest) to U+2588 (the largest
// value), at most width characters: with more values than that, each
// character stands for a run of neighbours and shows their largest.
std::string sparkline(std::span<const double> values, int width);

}  // namespace text
