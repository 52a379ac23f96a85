// A small schema read the way a program reads its own file, so that the
// tests state what a run reports as the lines it prints: a mapping with
// name (a string), enabled (true or false), limit (1 to 99), domains (a
// list of strings) and users (a mapping by name, each with group, a
// string, and admin, true or false).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "yaml/strict.h"

namespace yaml::testing {

inline void readUser(const Node& user, Problems& problems) {
    auto fields = user.map(problems);
    if (!fields) return;
    if (auto group = fields->get("group")) group->string(problems);
    if (auto admin = fields->get("admin")) admin->boolean(problems);
    fields->finish(problems);
}

inline void readSetup(const Node& root, Problems& problems) {
    auto top = root.map(problems);
    if (!top) return;
    if (auto name = top->get("name")) name->string(problems);
    if (auto enabled = top->get("enabled")) enabled->boolean(problems);
    if (auto limit = top->get("limit")) limit->integer(problems, 1, 99);
    if (auto domains = top->get("domains")) domains->strings(problems);
    if (auto users = top->get("users")) {
        if (auto byName = users->map(problems)) {
            for (const auto& entry : byName->entries()) readUser(entry.value, problems);
        }
    }
    top->finish(problems);
}

// What a run prints for text as setup.yaml: parsed, then read if it parsed.
inline std::vector<std::string> problemsReading(std::string_view text) {
    Problems problems;
    if (auto document = parse(text, problems)) readSetup(document->root(), problems);
    return problems.lines("setup.yaml");
}

// The same for parse() alone.
inline std::vector<std::string> problemsParsing(std::string_view text) {
    Problems problems;
    parse(text, problems);
    return problems.lines("setup.yaml");
}

}  // namespace yaml::testing
