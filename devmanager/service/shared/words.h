// The words that travel in requests, replies and audit entries. Clients
// compare them byte for byte, so they live in one place.
#pragma once

#include <array>
#include <string_view>

namespace devmanager::words {

// Account types; the first two are regular users, the last two administrators.
inline constexpr std::string_view kRegularUser = "regularUser";
inline constexpr std::string_view kShortTermUser = "shortTermUser";
inline constexpr std::string_view kNetworkAdmin = "networkAdmin";
inline constexpr std::string_view kServiceAdmin = "serviceAdmin";
// Audit user type of events that no account caused.
inline constexpr std::string_view kSystem = "system";

inline constexpr std::array<std::string_view, 2> kRegularTypes{kRegularUser, kShortTermUser};
inline constexpr std::array<std::string_view, 2> kAdminTypes{kNetworkAdmin, kServiceAdmin};
inline constexpr std::array<std::string_view, 5> kAuditUserTypes{kNetworkAdmin, kServiceAdmin, kRegularUser,
                                                                 kShortTermUser, kSystem};

// Audit event types.
inline constexpr std::string_view kAuthentication = "authentication";
inline constexpr std::string_view kNetworkManagement = "networkManagement";
inline constexpr std::string_view kUserManagement = "userManagement";
inline constexpr std::string_view kServiceManagement = "serviceManagement";
inline constexpr std::string_view kConfigManagement = "configManagement";
inline constexpr std::string_view kServiceAccess = "serviceAccess";
inline constexpr std::array<std::string_view, 6> kEventTypes{kAuthentication,   kNetworkManagement,
                                                             kUserManagement,   kServiceManagement,
                                                             kConfigManagement, kServiceAccess};

// Audit risk levels; everything above normal counts as an alarm.
inline constexpr std::string_view kHigh = "high";
inline constexpr std::string_view kMid = "mid";
inline constexpr std::string_view kLow = "low";
inline constexpr std::string_view kNormal = "normal";
inline constexpr std::array<std::string_view, 4> kRiskLevels{kHigh, kMid, kLow, kNormal};

// Filter lists accept "all" beside the words above.
inline constexpr std::string_view kAll = "all";

// Audit time spans.
inline constexpr std::string_view kThreeDay = "threeDay";
inline constexpr std::string_view kOneWeek = "oneWeek";
inline constexpr std::string_view kOneMonth = "oneMonth";
inline constexpr std::string_view kSelfDefine = "selfDefine";

// Audit results.
inline constexpr std::string_view kSuccess = "success";
inline constexpr std::string_view kFailure = "failure";

// Template kinds (audit_type).
inline constexpr std::string_view kSystemTemplate = "system";

// User states.
inline constexpr std::string_view kActive = "active";
inline constexpr std::string_view kInactive = "inactive";
inline constexpr std::string_view kExpired = "expired";
inline constexpr std::array<std::string_view, 3> kUserStates{kActive, kInactive, kExpired};

// Service node states.
inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";
inline constexpr std::array<std::string_view, 2> kNodeStates{kOnline, kOffline};

// Access-control vocabulary.
inline constexpr std::array<std::string_view, 3> kLimitTypes{"unlimited", "quota-based", "metered"};
inline constexpr std::array<std::string_view, 3> kPeriodUnits{"day", "month", "year"};

// The prop of a network made by a call rather than seeded.
inline constexpr std::string_view kCustomProp = "custom";

// Encryption algorithms that networks may use. SM4 cannot be combined with
// obfuscation.
inline constexpr std::string_view kSm4 = "SM4";
inline constexpr std::string_view kChacha = "chacha20-poly1305";
inline constexpr std::array<std::string_view, 3> kEncryptionAlgorithms{kSm4, kChacha, "aes-256-gcm"};

template <typename List>
bool contains(const List& list, std::string_view word) {
    for (std::string_view w : list) {
        if (w == word) return true;
    }
    return false;
}

inline bool isAdminType(std::string_view type) { return contains(kAdminTypes, type); }
inline bool isRegularType(std::string_view type) { return contains(kRegularTypes, type); }

}  // namespace devmanager::words
