// The words of the state file, one home for reading and writing them.
#pragma once

#include <string_view>

namespace kova::state {

namespace key {
// The top-level keys, one per section of Setup, which read_file.cpp reads in this order whatever
// order the file uses. kNetworkGroups is also the key under a user group that lists its network
// groups' names.
inline constexpr std::string_view kNetworkGroups = "network-groups";
inline constexpr std::string_view kNetworks = "networks";
inline constexpr std::string_view kUserGroups = "user-groups";
inline constexpr std::string_view kUsers = "users";
inline constexpr std::string_view kServiceNodes = "service-nodes";

// The fields under each network, read by readNetwork; network-group takes a network group's name,
// or "" for none.
inline constexpr std::string_view kNetworkGroup = "network-group";
inline constexpr std::string_view kRoutedNetworks = "routed-networks";
inline constexpr std::string_view kEncryption = "encryption";
inline constexpr std::string_view kNameServers = "name-servers";
inline constexpr std::string_view kDomains = "domains";
inline constexpr std::string_view kObfuscation = "obfuscation";

// kAccessControl is a user group's field; the keys after it are the fields of that one rule, read
// by readAccessControl.
inline constexpr std::string_view kAccessControl = "access-control";
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kEnabled = "enabled";
inline constexpr std::string_view kWeekdays = "weekdays";
inline constexpr std::string_view kStartTime = "start-time";
inline constexpr std::string_view kEndTime = "end-time";
inline constexpr std::string_view kLimitType = "limit-type";
inline constexpr std::string_view kPeriod = "period";
inline constexpr std::string_view kPeriodUnit = "period-unit";
inline constexpr std::string_view kTrafficLimitMB = "traffic-limit-mb";

// The fields under each user; expires takes kNeverExpires or an RFC 3339 time.
inline constexpr std::string_view kGroup = "group";
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kExpires = "expires";
inline constexpr std::string_view kDeviceLimit = "device-limit";
inline constexpr std::string_view kEnforcedMfa = "enforced-mfa";

// The fields under each service node; joined-networks lists networks' names, which the networks
// section must define whenever the file has one.
inline constexpr std::string_view kAddress = "address";
inline constexpr std::string_view kPortRangeStart = "port-range-start";
inline constexpr std::string_view kPortRangeEnd = "port-range-end";
inline constexpr std::string_view kPortAutoChange = "port-auto-change";
inline constexpr std::string_view kJoinedNetworks = "joined-networks";
}  // namespace key

// What expires holds for a user who never expires.
inline constexpr std::string_view kNeverExpires = "never";

}  // namespace kova::state
