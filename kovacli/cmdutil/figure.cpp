/*
 * Formats a Manager figure with two decimals and suffix, or "n/a" when not finite.
 */
#include "cmdutil/figure.h"

#include <fmt/format.h>

#include <cmath>

namespace kova {

std::string formatFigure(double value, std::string_view suffix) {
    return std::isfinite(value) ? fmt::format("{:.2f}{}", value, suffix) : "n/a";
}

}  // namespace kova
