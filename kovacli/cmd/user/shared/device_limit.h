// The device limit the user commands take: how many devices a user may
// bind, 1 to 99.
#pragma once

#include <cstdint>

#include "util/error.h"

namespace kova {

// "device limit must be between 1 and 99" for any other limit.
util::Status checkDeviceLimit(int64_t limit);

}  // namespace kova
