// Flags whose value is a moment (util/when.h): the value read against the
// present, and the refusals the commands that take such flags share.
#pragma once

#include <string_view>

#include "util/error.h"
#include "util/when.h"

namespace kova {

// The moment value names, or a refusal naming the flag, the value and the
// forms it may take.
util::Result<util::WhenTime> parseWhenFlag(std::string_view flag, std::string_view value,
                                           const util::WhenForms& forms, util::WhenTime now);

// "invalid --<flag> \"<value>\": <reason>", the value escaped to one line.
util::Error invalidFlagValue(std::string_view flag, std::string_view value, std::string_view reason);

// "--<flag> cannot be combined with --<other>".
util::Error combinedFlagsError(std::string_view flag, std::string_view other);

}  // namespace kova
