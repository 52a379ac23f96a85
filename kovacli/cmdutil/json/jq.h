// --jq EXPR: what a command writes as JSON passes through a jq filter on
// its way out, and each result is printed on a line of its own. Every JSON
// form this program writes is one compact document a line (a reply, the
// whole of an --all listing, a followed entry, a bulk run's row), so the
// filter runs over each line as it is completed, or over a reply's document
// given whole, built as jq values rather than written.
#pragma once

#include <ostream>
#include <string_view>

#include "client/app.h"
#include "jq/value.h"
#include "util/error.h"

namespace kova {

// Compiles expression ("invalid --jq expression: <jq's message>") and from
// then on filters app.out's lines, until the App goes. A string result is
// written as its text (as jq -r does), with the terminal rule for control
// characters when standard output is a terminal; anything else as compact
// JSON. What the filter's debug and stderr write goes to standard error,
// under the same rule there. The first failure of the filter ("--jq: <jq's
// message>") ends the output and becomes app.outputFailure's answer.
util::Status filterJsonLines(App& app, std::string_view expression);

// Whether out's lines pass through a --jq filter. A document not yet
// written (JsonValueBuilder) then goes to it with filterJsonValue, as the
// line of its text would, without the text.
bool filtersJson(const std::ostream& out);
// Out failed when the filter failed.
void filterJsonValue(std::ostream& out, jq::Value document);

}  // namespace kova
