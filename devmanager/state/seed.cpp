/*
 * Builds the starting state: the administrator from the given credentials plus fixed sample
 * accounts, two user groups, two network groups, two networks, three service nodes, the system log
 * templates and a short audit history. All times are taken relative to now, and the id counters
 * are set one past the seeded ids so objects created later do not reuse them. seedState calls the
 * parts in order and appends the history last through audit::append, which numbers the entries.
 */
#include "state/seed.h"

#include <charconv>

#include "crypto/crypto.h"
#include "service/shared/words.h"
#include "state/audit_log.h"

namespace devmanager {
namespace {

constexpr int64_t kMinuteMs = 60 * 1000;

const std::vector<bool> kWorkdays{true, true, true, true, true, false, false};
const std::vector<bool> kEveryDay(7, true);

Account account(std::string username, std::string_view type, int64_t now) {
    Account a;
    a.username = std::move(username);
    a.accountType = std::string(type);
    // Seeded users get a password nobody knows; an administrator resets it.
    a.passwordHash = crypto::hashPassword(crypto::randomPassword());
    // Every seeded object is dated 20 days before now, in milliseconds.
    a.createdAt = a.updatedAt = now - 20 * kDayMs;
    return a;
}

void seedAccounts(State& s, const std::string& adminUsername, const std::string& adminPassword, int64_t now) {
    Account admin = account(adminUsername, words::kNetworkAdmin, now);
    // Replaces the random hash from account with one of the given password.
    admin.passwordHash = crypto::hashPassword(adminPassword);
    // The administrator is always the first account.
    s.accounts.push_back(admin);
    // The administrator's name wins over a seeded user of the same name.
    auto add = [&](const Account& a) {
        if (a.username != adminUsername) s.accounts.push_back(a);
    };

    Account auditor = account("auditor", words::kServiceAdmin, now);
    auditor.email = "auditor@example.com";
    add(auditor);

    Account alice = account("alice", words::kRegularUser, now);
    alice.email = "alice@example.com";
    alice.phoneCountry = "86";
    alice.phoneNumber = "13800000001";
    alice.userGroup = "staff";
    alice.lastLoginAt = now - 120 * kMinuteMs;
    alice.trafficUsedBytes = 3 * kGiB + 220 * 1024 * 1024;
    alice.devices = {
        {"alice-laptop", "Alice laptop", "desktop", "windows", "25.10.2", true, 900 * 1024 * 1024, 2 * kGiB},
        {"alice-phone", "Alice phone", "mobile", "ios", "25.10.2", false, 100 * 1024 * 1024,
         220 * 1024 * 1024}};
    add(alice);

    Account bob = account("bob", words::kRegularUser, now);
    bob.userGroup = "staff";
    bob.lastLoginAt = now - kDayMs;
    bob.trafficUsedBytes = 512 * 1024 * 1024;
    bob.devices = {{"bob-desktop", "Bob desktop", "desktop", "linux", "25.10.1", false, 200 * 1024 * 1024,
                    312 * 1024 * 1024}};
    add(bob);

    Account carol = account("carol", words::kShortTermUser, now);
    carol.userGroup = "contractors";
    // expireAt is in seconds, 30 days after now, unlike the millisecond createdAt.
    carol.expireAt = (now + 30 * kDayMs) / 1000;
    carol.enforcedMfa = true;
    add(carol);

    add(account("dave", words::kRegularUser, now));
}

void seedGroupsAndNetworks(State& s, int64_t now) {
    AccessRule officeHours;
    officeHours.name = "office-hours";
    officeHours.enabled = true;
    officeHours.weekdays = kWorkdays;
    officeHours.startTime = "08:00:00";
    officeHours.endTime = "20:00:00";
    // Links by id to the network group seeded below, "12315".
    s.userGroups.push_back({"staff", {"12315"}, officeHours, now - 20 * kDayMs});

    AccessRule quota;
    quota.name = "monthly-quota";
    quota.enabled = true;
    quota.weekdays = kEveryDay;
    quota.startTime = "00:00:00";
    quota.endTime = "23:59:59";
    quota.limitType = "quota-based";
    quota.trafficLimitBytes = 50 * kGiB;
    s.userGroups.push_back({"contractors", {"12316"}, quota, now - 20 * kDayMs});

    s.networkGroups = {{"12315", "headquarters", now - 20 * kDayMs},
                       {"12316", "research", now - 20 * kDayMs}};
    // One past the larger seeded group id, 12316.
    s.counters.nextNetworkGroupId = 12317;

    s.networks = {
        {.id = "113664",
         .name = "office",
         .prop = "default",
         .groupId = "12315",
         .routedNetworks = {"10.10.0.0/16"},
         .encryption = std::string(words::kChacha),
         .nameServers = {"10.10.0.53"},
         .domains = {"corp.example.com"},
         .obfuscation = false,
         .createdAt = now - 20 * kDayMs},
        {.id = "113665",
         .name = "lab",
         .prop = "default",
         .groupId = "12316",
         .routedNetworks = {"10.20.0.0/16", "192.168.50.0/24"},
         .encryption = std::string(words::kSm4),
         .nameServers = {},
         .domains = {"lab.example.com"},
         .obfuscation = false,
         .createdAt = now - 20 * kDayMs},
    };
    // One past the larger seeded network id, 113665.
    s.counters.nextNetworkId = 113666;
}

void seedNodes(State& s, int64_t now) {
    ServiceNode beijing;
    beijing.id = "2e100895-e711-4f1e-a88c-ed9fc45ebad4";
    beijing.name = "edge-beijing-01";
    beijing.address = "192.0.2.10";
    beijing.portStart = 2100;
    beijing.portEnd = 2200;
    beijing.joinedNetworks = {"113664"};
    beijing.mode = "gateway";
    beijing.status = std::string(words::kOnline);
    beijing.version = beijing.latestVersion = "25.10.5";
    beijing.hostname = "edge-bj-01";
    beijing.cores = 8;
    beijing.memTotalGb = 16;
    beijing.diskTotalGb = 200;
    beijing.createdAt = now - 20 * kDayMs;

    // Starts as a copy of beijing, so ports, mode, status, latestVersion and disk size stay as
    // beijing's; its version 25.10.3 lags beijing's latestVersion 25.10.5.
    ServiceNode shanghai = beijing;
    shanghai.id = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    shanghai.name = "edge-shanghai-01";
    shanghai.address = "192.0.2.11";
    shanghai.portAutoChange = true;
    shanghai.joinedNetworks = {"113664", "113665"};
    shanghai.sysWarning = true;
    shanghai.version = "25.10.3";
    shanghai.hostname = "edge-sh-01";
    shanghai.cores = 4;
    shanghai.memTotalGb = 8;

    // Also copied from beijing, but offline, in no network and with an error text.
    ServiceNode shenzhen = beijing;
    shenzhen.id = "f47ac10b-58cc-4372-a567-0e02b3c479d5";
    shenzhen.name = "edge-shenzhen-01";
    shenzhen.address = "198.51.100.7";
    shenzhen.portStart = 3000;
    shenzhen.portEnd = 3100;
    shenzhen.joinedNetworks = {};
    shenzhen.status = std::string(words::kOffline);
    shenzhen.errorInfo = "tunnel handshake failed: node certificate expired";
    shenzhen.hostname = "edge-sz-01";
    shenzhen.cores = 2;
    shenzhen.memTotalGb = 4;
    shenzhen.diskTotalGb = 50;

    s.serviceNodes = {beijing, shanghai, shenzhen};
}

struct TemplateSeed {
    std::string_view name;
    std::string_view span;
    std::vector<std::string> userTypes;
    std::vector<std::string> eventTypes;
    std::vector<std::string> riskLevels;
};

void seedTemplates(State& s) {
    const std::vector<std::string> all{std::string(words::kAll)};
    auto one = [](std::string_view w) { return std::vector<std::string>{std::string(w)}; };
    const std::vector<TemplateSeed> seeds{
        {"all-3-days", words::kThreeDay, all, all, all},
        {"all-week", words::kOneWeek, all, all, all},
        {"all-month", words::kOneMonth, all, all, all},
        {"high-risk", words::kOneWeek, all, all, one(words::kHigh)},
        {"alarms", words::kOneWeek, all, all, {"high", "mid", "low"}},
        {"sign-ins", words::kThreeDay, all, one(words::kAuthentication), all},
        {"network-changes", words::kOneWeek, all, one(words::kNetworkManagement), all},
        {"user-changes", words::kOneWeek, all, one(words::kUserManagement), all},
        {"node-events", words::kOneWeek, all, one(words::kServiceManagement), all},
        {"config-changes", words::kOneMonth, all, one(words::kConfigManagement), all},
        {"service-access", words::kThreeDay, all, one(words::kServiceAccess), all},
        {"network-admins", words::kOneWeek, one(words::kNetworkAdmin), all, all},
        {"service-admins", words::kOneWeek, one(words::kServiceAdmin), all, all},
        {"regular-users", words::kOneWeek, one(words::kRegularUser), all, all},
        {"short-term-users", words::kOneWeek, one(words::kShortTermUser), all, all},
    };
    // Template ids are consecutive from kFirstSystemTemplate, one per seed in list order.
    int id = kFirstSystemTemplate;
    for (const TemplateSeed& t : seeds) {
        s.templates.push_back({std::to_string(id++),
                               std::string(t.name),
                               std::string(words::kSystemTemplate),
                               "",
                               t.userTypes,
                               t.eventTypes,
                               t.riskLevels,
                               {std::string(t.span), {}}});
    }
}

struct HistorySeed {
    int64_t minutesAgo;
    std::string_view username;
    std::string_view userType;
    std::string_view operation;
    std::string_view object;
    std::string_view device;
    std::string_view virtualIp;
    std::string_view eventType;
    std::string_view riskLevel;
    std::string_view result;
    std::string_view detail;
};

void seedHistory(State& s, const std::string& admin, int64_t now) {
    using namespace words;
    // Entries run from oldest to newest, so the ids audit::append gives rise with time.
    const std::vector<HistorySeed> history{
        {3000, admin, kNetworkAdmin, "create network", "lab", "kovaManagerCli", "", kNetworkManagement,
         kNormal, kSuccess, "id 113665"},
        {2950, admin, kNetworkAdmin, "create user", "carol", "kovaManagerCli", "", kUserManagement, kNormal,
         kSuccess, ""},
        {2900, admin, kNetworkAdmin, "delete user", "eve", "kovaManagerCli", "", kUserManagement, kLow,
         kSuccess, ""},
        {2400, "auditor", kServiceAdmin, "sign in", "auditor", "web", "", kAuthentication, kNormal, kSuccess,
         ""},
        {1800, kSystem, kSystem, "node offline", "edge-shenzhen-01", "", "", kServiceManagement, kHigh,
         kSuccess, "tunnel handshake failed: node certificate expired"},
        {1570, "bob", kRegularUser, "sign in", "bob", "Bob desktop", "", kAuthentication, kHigh, kFailure,
         "invalid username or password"},
        {1560, "bob", kRegularUser, "sign in", "bob", "Bob desktop", "", kAuthentication, kNormal, kSuccess,
         ""},
        {1555, "bob", kRegularUser, "connect", "lab", "Bob desktop", "10.20.0.7", kServiceAccess, kNormal,
         kSuccess, ""},
        {600, kSystem, kSystem, "resource warning", "edge-shanghai-01", "", "", kServiceManagement, kMid,
         kSuccess, "memory usage above 85%"},
        {125, "alice", kRegularUser, "sign in", "alice", "Alice laptop", "", kAuthentication, kNormal,
         kSuccess, ""},
        {120, "alice", kRegularUser, "connect", "office", "Alice laptop", "10.10.0.12", kServiceAccess,
         kNormal, kSuccess, ""},
        {60, "alice", kRegularUser, "access denied", "lab", "Alice laptop", "10.10.0.12", kServiceAccess,
         kMid, kFailure, "network not granted to user group staff"},
    };
    for (const HistorySeed& h : history) {
        AuditEntry e;
        // Minutes to milliseconds: 3000 minutes ago is now minus 180,000,000 ms, 50 hours.
        e.time = now - h.minutesAgo * kMinuteMs;
        e.username = std::string(h.username);
        e.userType = std::string(h.userType);
        e.operation = std::string(h.operation);
        e.object = std::string(h.object);
        e.device = std::string(h.device);
        e.virtualIp = std::string(h.virtualIp);
        e.eventType = std::string(h.eventType);
        e.riskLevel = std::string(h.riskLevel);
        e.result = std::string(h.result);
        e.detail = std::string(h.detail);
        audit::append(s, std::move(e));
    }
}

}  // namespace

bool isSystemTemplateId(std::string_view id) {
    int value = 0;
    // from_chars rejects an empty string, a sign other than '-' and values out of int range;
    // leading zeros parse, so "0" prefixes are accepted.
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    // end must reach the string's end, so "12a" fails; both bounds are inclusive.
    return ec == std::errc() && end == id.data() + id.size() && value >= kFirstSystemTemplate &&
           value <= kLastSystemTemplate;
}

State seedState(const std::string& adminUsername, const std::string& adminPassword, int64_t now) {
    State s;
    // A new random device id each call, so two seeded states differ even with the same arguments.
    s.managerDeviceId = crypto::randomUuid();
    seedAccounts(s, adminUsername, adminPassword, now);
    seedGroupsAndNetworks(s, now);
    seedNodes(s, now);
    seedTemplates(s);
    // Runs last, as the history names the administrator and accounts seeded above.
    seedHistory(s, adminUsername, now);
    return s;
}

}  // namespace devmanager
