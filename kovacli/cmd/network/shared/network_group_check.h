// The check network create and update make of the network group they name:
// the Manager must have it.
#pragma once

#include <string>

#include "client/app.h"
#include "util/error.h"

namespace kova {

// Asks the Manager for its network groups and fails, listing them, unless
// one has exactly this ID.
util::Status checkNetworkGroupExists(App& app, const std::string& groupId);

}  // namespace kova
