/*
 * Renders a state::Plan either for people or as JSON. printPlan writes one line per step, then the
 * kept objects, then either a no-changes line or the create, change and delete counts.
 * printPlanJson builds each step and kept object as a JSON string by hand, quoting strings through
 * util::appendJsonString, and joins them into one object with the same counts. Neither function
 * modifies the plan.
 */
#include "cmd/state/shared/plan_output.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <string>
#include <vector>

#include "cmdutil/escaped_print.h"
#include "util/json_string.h"

namespace kova {
namespace {

// Gives the word for the JSON action field; remove is spelled delete to match the text output and
// the counts. The final return covers a value outside the three cases.
std::string_view actionWord(state::Action action) {
    switch (action) {
        case state::Action::create:
            return "create";
        case state::Action::update:
            return "update";
        case state::Action::remove:
            return "delete";
    }
    return "";
}

// Create and remove fit on one signed line. Update breaks out of the switch so that each field
// change, from changeText, is listed after a colon and joined by comma and space.
std::string stepLine(const state::Step& step) {
    const std::string_view kind = state::kindWord(step.kind);
    switch (step.action) {
        case state::Action::create:
            return formatEscaped("+ {} {}", kind, step.name);
        case state::Action::remove:
            return formatEscaped("- {} {} (prune)", kind, step.name);
        case state::Action::update:
            break;
    }
    std::vector<std::string> changes;
    for (const state::FieldChange& change : step.changes) changes.push_back(state::changeText(change));
    return formatEscaped("~ {} {}: {}", kind, step.name, fmt::format("{}", fmt::join(changes, ", ")));
}

void appendMember(std::string& json, std::string_view key, std::string_view value) {
    util::appendJsonString(json, key);
    json += ':';
    util::appendJsonString(json, value);
}

std::string changesJson(const std::vector<state::FieldChange>& changes) {
    std::string json = "[";
    for (const state::FieldChange& change : changes) {
        // A size above 1 means an entry already follows the opening bracket, so a comma goes
        // before every entry except the first.
        if (json.size() > 1) json += ',';
        json += '{';
        appendMember(json, "field", change.label);
        json += ',';
        appendMember(json, "from", change.from);
        json += ',';
        appendMember(json, "to", change.to);
        json += '}';
    }
    return json + "]";
}

std::string stepJson(const state::Step& step) {
    std::string json = "{";
    appendMember(json, "action", actionWord(step.action));
    json += ',';
    appendMember(json, "kind", state::kindWord(step.kind));
    json += ',';
    appendMember(json, "name", step.name);
    // The entries of after are joined with commas and are not quoted here. The doubled closing
    // brace is a literal brace in the fmt string and closes the step object.
    json +=
        fmt::format(R"(,"changes":{},"after":[{}]}})", changesJson(step.changes), fmt::join(step.after, ","));
    return json;
}

std::string keptJson(const state::Kept& kept) {
    std::string json = "{";
    appendMember(json, "kind", state::kindWord(kept.kind));
    json += ',';
    appendMember(json, "name", kept.name);
    return json + "}";
}

}  // namespace

void printPlan(std::ostream& out, const state::Plan& plan, std::string_view fileName) {
    for (const state::Step& step : plan.steps) fmt::print(out, "{}\n", stepLine(step));
    for (const state::Kept& kept : plan.kept) {
        printEscaped(out, "  {} {}: not in the file, kept\n", state::kindWord(kept.kind), kept.name);
    }
    if (plan.steps.empty()) {
        printEscaped(out, "No changes: the Manager matches {}.\n", fileName);
        return;
    }
    const state::StepCounts counts = state::countSteps(plan);
    fmt::print(out, "{} to create, {} to change, {} to delete\n", counts.creates, counts.updates,
               counts.deletes);
    // The access the changes give and take will follow here.
}

void printPlanJson(std::ostream& out, const state::Plan& plan) {
    std::vector<std::string> steps;
    for (const state::Step& step : plan.steps) steps.push_back(stepJson(step));
    std::vector<std::string> kept;
    for (const state::Kept& object : plan.kept) kept.push_back(keptJson(object));
    const state::StepCounts counts = state::countSteps(plan);
    // Doubled braces are literal braces in the fmt string. The output is one JSON object on one
    // line, with create, change and delete taken from countSteps.
    fmt::print(out,
               R"({{"steps":[{}],"kept":[{}],"create":{},"change":{},"delete":{}}})"
               "\n",
               fmt::join(steps, ","), fmt::join(kept, ","), counts.creates, counts.updates, counts.deletes);
}

}  // namespace kova
