/*
 * Prints a pb::Version as a titled block: the need-update flag, the current and latest versions,
 * and then features, numbered update steps and notices. A section is printed only when it has
 * entries. Texts from the message go through printEscaped; fixed headings go through plain
 * fmt::print.
 */
#include "cmdutil/version_block.h"

#include <fmt/ostream.h>

#include "cmdutil/escaped_print.h"

namespace kova {
namespace {

// "Heading:" then "  - item" lines and an empty line; nothing for no items.
void printBulletSection(std::ostream& out, std::string_view heading,
                        const google::protobuf::RepeatedPtrField<std::string>& items) {
    if (items.empty()) return;
    fmt::print(out, "{}\n", heading);
    for (const auto& item : items) printEscaped(out, "  - {}\n", item);
    fmt::print(out, "\n");
}

void printSteps(std::ostream& out, const google::protobuf::RepeatedPtrField<pb::Version::Step>& steps) {
    // An empty step list prints nothing, not even its heading.
    if (steps.empty()) return;
    fmt::print(out, "Update Steps:\n");
    int number = 0;
    for (const auto& step : steps) {
        // Steps are numbered from 1 in the order received.
        printEscaped(out, "  {}. {}\n", ++number, step.title());
        // Content and command lines are indented five spaces to sit under a single-digit step's
        // title, and each appears only when not empty.
        if (!step.content().empty()) printEscaped(out, "     {}\n", step.content());
        if (!step.bash().empty()) printEscaped(out, "     Command: {}\n", step.bash());
    }
    fmt::print(out, "\n");
}

}  // namespace

void printVersionBlock(std::ostream& out, std::string_view title, const pb::Version& version) {
    fmt::print(out, "\n=== {} ===\n\n", title);
    fmt::print(out, "Need Update:     {}\n", version.need_update());
    printEscaped(out, "Current Version: {}\n", version.current_version());
    printEscaped(out, "Latest Version:  {}\n\n", version.latest_version());
    printBulletSection(out, "Features:", version.features());
    printSteps(out, version.steps());
    printBulletSection(out, "Notices:", version.notices());
}

}  // namespace kova
