#include "cmd/audit/statistics.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <cmath>
#include <utility>

#include "cmd/audit/filters.h"
#include "cmdutil/json_output.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

constexpr std::string_view kLongTail =
    "based on given time range. \n\t\tDefault timespan is three days, start/end time should be 13-digit unix "
    "timestamp (milliseconds).\n\t\tNote: Time range must use millisecond-level timestamp (13 digits), e.g., "
    "1761197787000";

void printTrendSection(std::ostream& out, std::string_view title,
                       const google::protobuf::RepeatedPtrField<pb::Audit::Trends::Trend>& trend) {
    fmt::print(out, "{}", title);
    Table table(out, kTrendTable);
    table.header({"DATE", "VALUE"});
    for (const auto& point : trend) table.row(point.timestamp(), point.value());
    table.flush();
}

// The flag record every statistics command has.
struct AuditStatisticsFlags {
    TimeSpanFlags span;
    bool json = false;
};

// One risk level's share while the hundredths are handed out.
struct item {
    double floor;
    double remainder;
    int index;
};

}  // namespace

std::unique_ptr<cli::Command> newStatisticsCmd(App& app, const StatisticsTexts& texts, StatisticsRun run) {
    auto flags = std::make_shared<AuditStatisticsFlags>();
    auto cmd = std::make_unique<cli::Command>(std::string(texts.use), std::string(texts.shortText),
                                              fmt::format("{}{}", texts.longHead, kLongTail));
    addTimeSpanFlags(*cmd, flags->span);
    addJsonFlag(*cmd, flags->json);
    cmd->addPreRun([&app, flags](cli::Command&, const cli::Args&) {
        return checkTimeSpanWithNotice(noticeOut(app, flags->json), flags->span);
    });
    cmd->run = [&app, flags, run = std::move(run)](cli::Command&, const cli::Args&) {
        return run(app, timeRange(flags->span), flags->json);
    };
    return cmd;
}

std::string percent(double value) { return fmt::format("{:.2f}%", value); }

void printTrends(std::ostream& out, const pb::Audit::Trends& trends, std::string_view allTitle,
                 std::string_view alarmTitle) {
    printTrendSection(out, allTitle, trends.all());
    printTrendSection(out, alarmTitle, trends.alarm());
}

std::array<double, 4> adjustPercentages(double high, double medium, double low, double normal) {
    // std::trunc rather than a cast to a 64-bit integer: the same cut for
    // every sane value, and defined for the absurd ones.
    std::array<item, 4> items;
    const std::array<double, 4> values = {high, medium, low, normal};
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        const double floor = std::trunc(values[i] * 100) / 100;
        items[i] = {floor, values[i] - floor, i};
        sum += floor;
    }
    const double increments = std::trunc((100 - sum) * 100 + 0.5);
    const double absIncrements = std::abs(increments);

    // Out of reach (all shares 0, or shares adding up far beyond 1): moving
    // every value by a hundredth would only make the figures wrong.
    if (absIncrements >= 1 && absIncrements <= 4) {
        const bool up = increments > 0;
        // Not a stable sort: this exact sequence of exchanges decides where
        // equal remainders end up.
        for (int i = 0; i < 3; ++i) {
            for (int j = i + 1; j < 4; ++j) {
                const bool exchange = up ? items[j].remainder > items[i].remainder
                                         : items[j].remainder < items[i].remainder;
                if (exchange) std::swap(items[i], items[j]);
            }
        }
        int left = static_cast<int>(absIncrements);
        for (item& it : items) {
            if (left == 0) break;
            if (!up && it.floor <= 0) continue;  // never below 0.00
            it.floor += up ? 0.01 : -0.01;
            --left;
        }
    }

    std::array<double, 4> result{};
    for (const item& it : items) result[it.index] = it.floor;
    return result;
}

}  // namespace kova
