// A plan as the state commands show it: a line per object, then the counts;
// or with --json the plan as one JSON document.
#pragma once

#include <ostream>
#include <string_view>

#include "cmdutil/state/plan.h"

namespace kova {

// "+ network lab-net" (create), "~ user alice: device limit 3 -> 5, group
// staff -> ops" (update), "- user dave (prune)" (delete), each step in its
// order, then "  user erin: not in the file, kept" for each object kept;
// then "3 to create, 2 to change, 1 to delete", or when there is nothing to
// do "No changes: the Manager matches <fileName>.". Untrusted text escaped.
void printPlan(std::ostream& out, const state::Plan& plan, std::string_view fileName);

// One line: {"steps":[{"action":"create"|"update"|"delete","kind":...,
// "name":...,"changes":[{"field":...,"from":...,"to":...}],"after":[0]}],
// "kept":[{"kind":...,"name":...}],"create":N,"change":N,"delete":N}.
void printPlanJson(std::ostream& out, const state::Plan& plan);

}  // namespace kova
