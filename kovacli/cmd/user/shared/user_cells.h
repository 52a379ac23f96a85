// The cells of the user columns of a bulk file: a device limit
// ("device-limit"), a yes or no ("enforced-mfa"). A refusal names the
// column and quotes the cell.
#pragma once

#include <cstdint>
#include <string>

#include "util/error.h"

namespace kova {

// A device limit the user commands take (checkDeviceLimit).
util::Result<int64_t> parseDeviceLimitCell(const std::string& cell);

// true, yes or 1; false, no or 0; in any case.
util::Result<bool> parseEnforcedMfaCell(const std::string& cell);

}  // namespace kova
