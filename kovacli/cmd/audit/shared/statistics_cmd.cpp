#include "cmd/audit/shared/statistics_cmd.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <cmath>
#include <utility>

#include "cmd/audit/shared/chart.h"
#include "cmd/audit/shared/filters.h"
#include "cmdutil/json/output.h"
#include "cmdutil/table.h"

namespace kova {
namespace {

constexpr std::string_view kLongTail =
    "based on given time range. \n\t\tDefault timespan is three days, start/end time should be 13-digit unix "
    "timestamp (milliseconds).\n\t\tNote: Time range must use millisecond-level timestamp (13 digits), e.g., "
    "1761197787000";

using TrendPoints = google::protobuf::RepeatedPtrField<pb::Audit::Trends::Trend>;

void printTrendTable(std::ostream& out, const TrendPoints& trend) {
    Table table(out, kTrendTable);
    table.header({"DATE", "VALUE"});
    for (const auto& point : trend) table.row(point.timestamp(), point.value());
    table.flush();
}

void printTrendChart(std::ostream& out, const TrendPoints& trend) {
    const int columns = chartColumns();
    std::vector<BarRow> rows;
    for (const auto& point : trend) {
        rows.push_back(
            {{point.timestamp(), std::to_string(point.value())}, static_cast<double>(point.value())});
    }
    printBarTable(
        out, kTrendTable,
        [](Table& table) {
            table.header({"DATE", "VALUE"});
        },
        rows, columns);
    printTrendSparkline(out, trend, columns);
}

// The flag record every statistics command has.
struct AuditStatisticsFlags {
    TimeSpanFlags span;
    bool json = false;
    bool chart = false;

    StatisticsLayout layout() const {
        return json ? StatisticsLayout::json : chart ? StatisticsLayout::chart : StatisticsLayout::text;
    }
};

// One risk level's share while the hundredths are handed out.
struct Share {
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
    addSinceUntilFlags(*cmd, flags->span);
    addJsonFlag(*cmd, app, flags->json);
    if (texts.charts) {
        cmd->flags().boolVar(&flags->chart, "chart", "", false,
                             "draw a bar beside each value, scaled to the terminal's width");
        cmd->addPreRun([flags](cli::Command&, const cli::Args&) {
            if (flags->chart && flags->json)
                return util::Status(util::Error("--chart and --json cannot be used together"));
            return util::Status();
        });
    }
    cmd->addPreRun([&app, flags](cli::Command&, const cli::Args&) {
        return checkTimeSpanWithNotice(noticeOut(app, flags->json), flags->span);
    });
    cmd->run = [&app, flags, run = std::move(run)](cli::Command&, const cli::Args&) {
        return run(app, timeRange(flags->span), flags->layout());
    };
    return cmd;
}

std::string percent(double value) {
    // A Manager can send NaN or Infinity for a share; no figure is made of it.
    return std::isfinite(value) ? fmt::format("{:.2f}%", value) : "n/a";
}

void printTrends(std::ostream& out, const pb::Audit::Trends& trends, std::string_view allTitle,
                 std::string_view alarmTitle, StatisticsLayout layout) {
    const auto print = layout == StatisticsLayout::chart ? printTrendChart : printTrendTable;
    fmt::print(out, "{}", allTitle);
    print(out, trends.all());
    fmt::print(out, "{}", alarmTitle);
    print(out, trends.alarm());
}

std::array<double, 4> adjustPercentages(double high, double medium, double low, double normal) {
    // std::trunc rather than a cast to a 64-bit integer: the same cut for
    // every sane value, and defined for the absurd ones.
    std::array<Share, 4> items;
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
                const bool exchange =
                    up ? items[j].remainder > items[i].remainder : items[j].remainder < items[i].remainder;
                if (exchange) std::swap(items[i], items[j]);
            }
        }
        int left = static_cast<int>(absIncrements);
        for (Share& it : items) {
            if (left == 0) break;
            if (!up && it.floor <= 0) continue;  // never below 0.00
            it.floor += up ? 0.01 : -0.01;
            --left;
        }
    }

    std::array<double, 4> result{};
    for (const Share& it : items) result[it.index] = it.floor;
    return result;
}

}  // namespace kova
