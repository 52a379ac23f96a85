/*
 * Maps every State record to JSON through nlohmann's defaulted macros, offers lookups over State's
 * vectors, and reads and writes the whole State as text. Each lookup is a linear findIf scan with
 * exact, case-sensitive comparison that returns the first match or nullptr. The pointer addresses
 * a vector element, so adding or removing elements of that vector can leave it dangling.
 * stateFromJson turns nlohmann's exceptions into an error Result instead of letting them escape.
 */
#include "state/state.h"

#include <nlohmann/json.hpp>

namespace devmanager {

// Missing keys take the field's default, so older state files still load.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Device, id, name, type, os, version, online, trafficUpBytes,
                                                trafficDownBytes)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Account, username, accountType, passwordHash, email,
                                                phoneCountry, phoneNumber, totpSecret, totpPending,
                                                totpLastStep, mfaEnabled, enforcedMfa, userGroup, deviceLimit,
                                                expireAt, createdAt, updatedAt, lastLoginAt, trafficUsedBytes,
                                                devices)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AccessRule, name, enabled, weekdays, startTime, endTime,
                                                limitType, periodLength, periodUnit, deadlineAt,
                                                trafficLimitBytes)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(UserGroup, name, networkGroupIds, rule, createdAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Network, id, name, prop, groupId, routedNetworks, encryption,
                                                nameServers, domains, obfuscation, createdAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(NetworkGroup, id, name, createdAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ServiceNode, id, name, address, portStart, portEnd,
                                                portAutoChange, joinedNetworks, mode, status, sysWarning,
                                                errorInfo, version, latestVersion, hostname, cores,
                                                memTotalGb, diskTotalGb, createdAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TimeSpan, type, range)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AuditTemplate, id, name, type, username, userTypes,
                                                eventTypes, riskLevels, timeRange)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AuditEntry, id, username, userType, operation, object, device,
                                                virtualIp, eventType, riskLevel, result, overview, detail,
                                                time)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TokenRecord, kind, username, sessionId, expiresAt, revoked,
                                                deviceId, deviceName, failedCodes)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Counters, nextNetworkId, nextNetworkGroupId, nextAuditId)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(State, version, managerDeviceId, counters, accounts,
                                                userGroups, networks, networkGroups, serviceNodes, templates,
                                                auditLog, tokens)

Account* State::account(std::string_view username) {
    // Duplicate usernames are not ruled out here, and the earlier account wins.
    return findIf(accounts, [&](const Account& a) { return a.username == username; });
}

Account* State::accountByEmail(std::string_view email) {
    // Without this check, an empty query would match the first account that has no email.
    if (email.empty()) return nullptr;
    // Emails are compared as stored, so a caller must pass the address in lower case to match.
    return findIf(accounts, [&](const Account& a) { return a.email == email; });
}

Account* State::accountByPhone(std::string_view country, std::string_view number) {
    // An empty number never matches, even against accounts whose number is empty. The country is
    // compared as given, as digits without a plus.
    if (number.empty()) return nullptr;
    return findIf(accounts,
                  [&](const Account& a) { return a.phoneCountry == country && a.phoneNumber == number; });
}

UserGroup* State::userGroup(std::string_view name) {
    return findIf(userGroups, [&](const UserGroup& g) { return g.name == name; });
}

// Looks up by id, while networkByName below matches the display name instead.
Network* State::network(std::string_view id) {
    return findIf(networks, [&](const Network& n) { return n.id == id; });
}

Network* State::networkByName(std::string_view name) {
    return findIf(networks, [&](const Network& n) { return n.name == name; });
}

NetworkGroup* State::networkGroup(std::string_view id) {
    return findIf(networkGroups, [&](const NetworkGroup& g) { return g.id == id; });
}

NetworkGroup* State::networkGroupByName(std::string_view name) {
    return findIf(networkGroups, [&](const NetworkGroup& g) { return g.name == name; });
}

ServiceNode* State::serviceNode(std::string_view id) {
    return findIf(serviceNodes, [&](const ServiceNode& n) { return n.id == id; });
}

// Ids are strings, so a system template is found with text such as "10001".
AuditTemplate* State::auditTemplate(std::string_view id) {
    return findIf(templates, [&](const AuditTemplate& t) { return t.id == id; });
}

// The output is indented by two spaces and ends with a newline.
std::string stateToJson(const State& state) { return nlohmann::json(state).dump(2) + "\n"; }

util::Result<State> stateFromJson(const std::string& text) {
    try {
        // Malformed text raises a parse error, and a key of the wrong type raises a type error.
        // Absent keys take their defaults and unknown keys are ignored.
        return nlohmann::json::parse(text).get<State>();
    } catch (const nlohmann::json::exception& e) {
        return util::errorf("not a state file: {}", e.what());
    }
}

}  // namespace devmanager
