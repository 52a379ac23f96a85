// One audit entry as `audit log` shows it: a rule, then its labelled lines.
#pragma once

#include <ostream>

#include "client/connection.h"

namespace kova {

void printLogEntry(std::ostream& out, const pb::Audit::Log::Info& entry);

}  // namespace kova
