// Everything the development Manager knows, as plain records. The whole
// State is what --state keeps in its JSON file. Times are milliseconds since
// the Unix epoch unless a field says otherwise.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace devmanager {

inline constexpr int64_t kDayMs = 24 * 60 * 60 * 1000LL;
inline constexpr int64_t kGiB = 1024LL * 1024 * 1024;

// A client installation bound to a regular user by signing in from it.
struct Device {
    std::string id;
    std::string name;
    std::string type;
    std::string os;
    std::string version;
    bool online = false;
    int64_t trafficUpBytes = 0;
    int64_t trafficDownBytes = 0;
};

struct Account {
    std::string username;
    std::string accountType;
    std::string passwordHash;  // empty: the account has no password
    std::string email;         // lower case
    std::string phoneCountry;  // digits, without "+"
    std::string phoneNumber;
    std::string totpSecret;    // the bound authenticator
    std::string totpPending;   // handed out for enrolment, bound by the first good code
    int64_t totpLastStep = 0;  // a TOTP code signs in once
    bool mfaEnabled = false;
    bool enforcedMfa = false;
    std::string userGroup;
    int32_t deviceLimit = 3;
    int64_t expireAt = 0;  // Unix seconds; 0: the account does not end
    int64_t createdAt = 0;
    int64_t updatedAt = 0;
    int64_t lastLoginAt = 0;
    int64_t trafficUsedBytes = 0;
    std::vector<Device> devices;
};

struct AccessRule {
    std::string name = "default";
    bool enabled = false;
    std::vector<bool> weekdays = std::vector<bool>(7, false);  // Monday first
    std::string startTime;
    std::string endTime;
    std::string limitType = "unlimited";
    int64_t periodLength = 1;
    std::string periodUnit = "month";
    int64_t deadlineAt = 0;
    int64_t trafficLimitBytes = 0;
};

// Members are the accounts whose userGroup names the group.
struct UserGroup {
    std::string name;
    std::vector<std::string> networkGroupIds;
    AccessRule rule;
    int64_t createdAt = 0;
};

struct Network {
    std::string id;
    std::string name;
    std::string prop;
    std::string groupId;  // its network group, if any
    std::vector<std::string> routedNetworks;
    std::string encryption;
    std::vector<std::string> nameServers;
    std::vector<std::string> domains;
    bool obfuscation = false;
    int64_t createdAt = 0;
};

// Members are the networks whose groupId names the group.
struct NetworkGroup {
    std::string id;
    std::string name;
    int64_t createdAt = 0;
};

struct ServiceNode {
    std::string id;
    std::string name;
    std::string address;
    uint64_t portStart = 0;
    uint64_t portEnd = 0;
    bool portAutoChange = false;
    std::vector<std::string> joinedNetworks;  // network ids
    std::string mode;
    std::string status;
    bool sysWarning = false;
    std::string errorInfo;  // empty: no error reported
    std::string version;
    std::string latestVersion;
    std::string hostname;
    int cores = 0;
    double memTotalGb = 0;
    double diskTotalGb = 0;
    int64_t createdAt = 0;
};

struct TimeSpan {
    std::string type;
    std::vector<int64_t> range;  // start and end, or nothing
};

struct AuditTemplate {
    std::string id;
    std::string name;
    std::string type;  // "system" for the built-in ones
    std::string username;
    std::vector<std::string> userTypes;
    std::vector<std::string> eventTypes;
    std::vector<std::string> riskLevels;
    TimeSpan timeRange;
};

struct AuditEntry {
    std::string id;
    std::string username;
    std::string userType;
    std::string operation;
    std::string object;
    std::string device;
    std::string virtualIp;
    std::string eventType;
    std::string riskLevel;
    std::string result;
    std::string overview;
    std::string detail;
    int64_t time = 0;
};

// An issued token, kept under the SHA-256 of its text only.
struct TokenRecord {
    std::string kind;  // see TokenKind in sessions.h
    std::string username;
    std::string sessionId;
    int64_t expiresAt = 0;
    bool revoked = false;
    std::string deviceId;
    std::string deviceName;
    int failedCodes = 0;  // wrong second-factor codes tried with a sign-in token
};

struct Counters {
    int64_t nextNetworkId = 113664;
    int64_t nextNetworkGroupId = 12315;
    int64_t nextAuditId = 1;
};

struct State {
    int version = 1;
    std::string managerDeviceId;
    Counters counters;
    std::vector<Account> accounts;
    std::vector<UserGroup> userGroups;
    std::vector<Network> networks;
    std::vector<NetworkGroup> networkGroups;
    std::vector<ServiceNode> serviceNodes;
    std::vector<AuditTemplate> templates;
    std::vector<AuditEntry> auditLog;  // oldest first
    std::map<std::string, TokenRecord> tokens;

    Account* account(std::string_view username);
    Account* accountByEmail(std::string_view email);
    Account* accountByPhone(std::string_view country, std::string_view number);
    UserGroup* userGroup(std::string_view name);
    Network* network(std::string_view id);
    Network* networkByName(std::string_view name);
    NetworkGroup* networkGroup(std::string_view id);
    NetworkGroup* networkGroupByName(std::string_view name);
    ServiceNode* serviceNode(std::string_view id);
    AuditTemplate* auditTemplate(std::string_view id);
};

// The first element of items that pred accepts, or nullptr.
template <typename T, typename Pred>
T* findIf(std::vector<T>& items, Pred pred) {
    auto it = std::find_if(items.begin(), items.end(), pred);
    return it == items.end() ? nullptr : &*it;
}

std::string stateToJson(const State& state);
util::Result<State> stateFromJson(const std::string& text);

}  // namespace devmanager
