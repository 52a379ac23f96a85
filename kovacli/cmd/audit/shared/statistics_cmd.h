// What the seven audit statistics commands share: the period flags and their
// check, --json and (for most) --chart, one call with the time range as the
// request, percentage texts and the two-section trend tables.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "client/app.h"
#include "util/error.h"

namespace kova {

// How a statistics command prints its reply.
enum class StatisticsLayout { text, json, chart };

// A statistics command's run step: receives the period as its request and
// the layout its flags ask for.
using StatisticsRun = std::function<util::Status(App&, const pb::Audit::TimeRange&, StatisticsLayout)>;

struct StatisticsTexts {
    std::string_view use;
    std::string_view shortText;
    std::string_view longHead;  // the Long text before the common tail
    bool charts = false;        // offers --chart
};

// A command with --timespan, --start-time, --end-time, --since, --until,
// --json and, when it charts, --chart (refused with --json), the time-span
// check with its notice, and run called with the time range the flags make.
std::unique_ptr<cli::Command> newStatisticsCmd(App& app, const StatisticsTexts& texts, StatisticsRun run);

// "12.50%": a percentage with two decimals; "n/a" for NaN or an infinity.
std::string percent(double value);

// The "all" then the "alarm" trend, each under its title as a DATE/VALUE
// table; charted: with bars, and a sparkline under each.
void printTrends(std::ostream& out, const pb::Audit::Trends& trends, std::string_view allTitle,
                 std::string_view alarmTitle, StatisticsLayout layout);

// Risk-level percentages (high, medium, low, normal) cut to two decimals and
// then moved by single hundredths towards a sum of 100, the items with the
// largest remainders first (the smallest when moving down). They move only
// when 1 to 4 hundredths are missing or extra, each at most once and never
// below 0; otherwise the cut values come back unchanged.
std::array<double, 4> adjustPercentages(double high, double medium, double low, double normal);

}  // namespace kova
