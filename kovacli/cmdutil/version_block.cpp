#include "cmdutil/version_block.h"

#include <fmt/ostream.h>

namespace kova {
namespace {

// "Heading:" then "  - item" lines and an empty line; nothing for no items.
void printBulletSection(std::ostream& out, std::string_view heading,
                        const google::protobuf::RepeatedPtrField<std::string>& items) {
    if (items.empty()) return;
    fmt::print(out, "{}\n", heading);
    for (const auto& item : items) fmt::print(out, "  - {}\n", item);
    fmt::print(out, "\n");
}

void printSteps(std::ostream& out, const google::protobuf::RepeatedPtrField<pb::Version::Step>& steps) {
    if (steps.empty()) return;
    fmt::print(out, "Update Steps:\n");
    int number = 0;
    for (const auto& step : steps) {
        fmt::print(out, "  {}. {}\n", ++number, step.title());
        if (!step.content().empty()) fmt::print(out, "     {}\n", step.content());
        if (!step.bash().empty()) fmt::print(out, "     Command: {}\n", step.bash());
    }
    fmt::print(out, "\n");
}

}  // namespace

void printVersionBlock(std::ostream& out, std::string_view title, const pb::Version& version) {
    fmt::print(out, "\n=== {} ===\n\n", title);
    fmt::print(out, "Need Update:     {}\n", version.need_update());
    fmt::print(out, "Current Version: {}\n", version.current_version());
    fmt::print(out, "Latest Version:  {}\n\n", version.latest_version());
    printBulletSection(out, "Features:", version.features());
    printSteps(out, version.steps());
    printBulletSection(out, "Notices:", version.notices());
}

}  // namespace kova
