/*
 * Checks that a device limit lies in 1..99 inclusive; 0 and 100 fail.
 */
#include "cmd/user/shared/device_limit.h"

namespace kova {

util::Status checkDeviceLimit(int64_t limit) {
    if (limit < 1 || limit > 99) return util::Error("device limit must be between 1 and 99");
    return {};
}

}  // namespace kova
