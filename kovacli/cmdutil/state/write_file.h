// The state file as export writes it: a Setup (model.h) as YAML, the same
// setup always the same bytes, so that the file diffs well in git.
#pragma once

#include <cstdint>
#include <string>

#include "cmdutil/state/model.h"
#include "util/error.h"

namespace kova::state {

// The file: a comment line, then the sections setup has, in the order
// network groups, networks, user groups, users, service nodes; in each the
// objects sorted by name (byte order), every field the object has set in a
// fixed order, sets sorted (weekdays Monday first). An expire time is
// written in RFC 3339, UTC ("2027-06-30T00:00:00Z"), or "never". Every
// scalar goes through yaml::scalar, so no YAML reader takes a name such as
// "no" or "0755" for anything but that text. Refused: a name or value that
// is not valid UTF-8, which YAML cannot hold.
util::Result<std::string> writeSetup(const Setup& setup);

// The names of the days set, Monday first, as the file writes them.
Names weekdayNames(const Weekdays& weekdays);

// An expire time as the file writes it: "never" for 0, else the moment in
// RFC 3339, UTC.
std::string expiresText(int64_t expires);

}  // namespace kova::state
