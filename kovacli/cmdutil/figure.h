// Figures the Manager sends as floating-point numbers. It can send NaN or an
// infinity, of which no figure is made: such a value shows as "n/a".
#pragma once

#include <string>
#include <string_view>

namespace kova {

// The value with two decimals, then suffix ("12.50%", "1.50 GB"); "n/a"
// alone when the value is not a finite number.
std::string formatFigure(double value, std::string_view suffix);

}  // namespace kova
