/*
 * Draws bars and sparklines as strings of UTF-8 block characters built with encodeRune. Every
 * input value first goes through usable(), so NaN, infinities and negative values all count as
 * zero.
 */
#include "text/bars.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "text/utf8.h"

namespace text {
namespace {

constexpr char32_t kFullBlock = U'\u2588';
// U+2590 - n is the left n eighths block, for n from 1 to 7.
constexpr char32_t kLeftEighthsBase = U'\u2590';
constexpr char32_t kLowestLevel = U'\u2581';
constexpr int kLevels = 8;

// Non-negative and finite, else 0.
double usable(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

}  // namespace

std::string bar(double value, double max, int width) {
    value = usable(value);
    max = usable(max);
    if (value == 0 || max == 0 || width <= 0) return "";
    // Bar length in eighths of a column. For value 3, max 10 and width 10, this is 0.3 * 10 * 8 =
    // 24 eighths, which draws three full blocks. A value above max is capped at the full width.
    const double eighthsWide = std::min(value / max, 1.0) * width * 8;
    // The clamp to at least one eighth keeps a tiny positive value visible. For example, 0.001 of
    // max at width 10 gives 0.08, which rounds to 0 and is raised to 1, drawn as U+258F.
    const long eighths = std::clamp(std::lround(eighthsWide), 1L, static_cast<long>(width) * 8);
    std::string out;
    for (long i = 0; i < eighths / 8; ++i) out += encodeRune(kFullBlock);
    if (eighths % 8 != 0) out += encodeRune(kLeftEighthsBase - static_cast<char32_t>(eighths % 8));
    return out;
}

std::string sparkline(std::span<const double> values, int width) {
    if (values.empty() || width <= 0) return "";
    const std::size_t count = std::min(values.size(), static_cast<std::size_t>(width));
    std::vector<double> merged(count, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Spreads the values over count slots in order, and each slot keeps its largest value.
        // With 10 values and width 4, the values go to slots 0,0,0,1,1,2,2,2,3,3.
        double& slot = merged[i * count / values.size()];
        slot = std::max(slot, usable(values[i]));
    }
    const double max = *std::max_element(merged.begin(), merged.end());
    std::string out;
    for (double value : merged) {
        // Scales each slot to a level from 0 to 7 against the largest slot, then adds it to
        // U+2581. When every slot is zero, every character is the lowest block.
        const long level = max == 0 ? 0 : std::lround(value / max * (kLevels - 1));
        out += encodeRune(kLowestLevel + static_cast<char32_t>(level));
    }
    return out;
}

}  // namespace text
