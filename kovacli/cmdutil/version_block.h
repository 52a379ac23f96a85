// The version block that the Manager and service nodes report alike.
#pragma once

#include <ostream>
#include <string_view>

#include "client/app.h"

namespace kova {

// "\n=== <title> ===\n\n", the three version lines, then the features,
// upgrade steps and notices that are present. Steps are only shown.
void printVersionBlock(std::ostream& out, std::string_view title, const pb::Version& version);

}  // namespace kova
