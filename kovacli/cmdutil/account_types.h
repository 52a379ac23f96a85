// The Manager's account types, sent unchanged and compared byte for byte.
#pragma once

#include <string_view>

namespace kova {

// Regular users.
inline constexpr std::string_view kRegularUser = "regularUser";
inline constexpr std::string_view kShortTermUser = "shortTermUser";
// Administrators.
inline constexpr std::string_view kNetworkAdmin = "networkAdmin";
inline constexpr std::string_view kServiceAdmin = "serviceAdmin";

}  // namespace kova
