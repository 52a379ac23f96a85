/*
 * Adds a bulk setup to the state in a fixed order: network groups, then networks spread over them,
 * user groups granted them, and users placed in the user groups. Every generated kind draws its
 * names from a Names object, which offers the kind's hostile names first and numbered plain names
 * after, skipping any the kind's rule rejects or the state already holds. linkTargets hands each
 * kind the ids or names of the kind before it, so generateSetup must call the generators in that
 * order. Apart from the password hash, every value depends only on the counts, the loop index and
 * now.
 */
#include "state/generate.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <functional>
#include <set>
#include <span>
#include <vector>

#include "crypto/crypto.h"
#include "service/shared/request_rules.h"
#include "service/shared/words.h"

namespace devmanager {
namespace {

// Generated objects were made this long before the start.
constexpr int64_t kAgeMs = 40 * kDayMs;

// YAML's booleans, nulls and numbers (octal, exponent, hex, infinity), and
// names that start with a sign a parser or a shell may act on.
constexpr std::string_view kHostileUsernames[] = {
    "no",   "yes",   "on",  "off",     "null",  "NULL",  "true",   "False", "0755",
    "1e3",  "0x1F",  "-1",  "1.0",     ".inf",  ".nan",  "..",     "!!",    "-dash",
    ".dot", "!bang", "@at", "$dollar", "$HOME", "a@b.c", "_under", "00",
};
// Network and network group names also take Han characters.
constexpr std::string_view kHostileNetworkNames[] = {
    "no",   "on",   "null", "true", "0755", "1e3",  "-1",       "1.0",     ".inf",
    "-net", ".net", "!net", "@net", "$net", "网络", "研发网络", "东京-01", "北京.办公",
};
constexpr std::string_view kHostileNetworkGroupNames[] = {
    "off",  "yes",    "Null",   "false",  "0644", "2e5",    "-group",
    ".grp", "!group", "@group", "$group", "组一", "研发组", "总部网络组",
};
// A user group's name may hold any 2-16 characters.
constexpr std::string_view kHostileUserGroupNames[] = {
    "no",     "null",       "on",         "0755",   "1e3",      "~ ~",       "two words", " padded ",
    "it's",   "\"quoted\"", "key: value", "a:b",    "#comment", "# heading", "- item",    "-dash",
    "[list]", "{map}",      "&anchor",    "*alias", "!tag",     "%percent",  "@at",       "`tick`",
    "a,b",    "| pipe",     "> fold",     "研发组", "équipe",   "Ünïcødé",   "🚀 rocket",  "日本語 グループ",
};

// The names of one kind: the hostile ones, then numbered plain ones, each
// taken only when the kind's rule allows it and nothing has it yet.
class Names {
public:
    using Rule = std::function<grpc::Status(std::string_view)>;
    // taken starts as the names the state already holds, so a generated name never repeats an
    // existing one.
    Names(std::span<const std::string_view> hostile, std::string_view plainPrefix, Rule rule,
          std::set<std::string> taken)
        : hostile_(hostile), plainPrefix_(plainPrefix), rule_(std::move(rule)), taken_(std::move(taken)) {}

    // Walks the hostile list once, then counts upwards; a name that fails the rule or is taken is
    // skipped and never offered again.
    std::string next() {
        while (nextHostile_ < hostile_.size()) {
            std::string name(hostile_[nextHostile_++]);
            if (take(name)) return name;
        }
        for (;;) {
            // The number is padded to five digits, so the first plain network name is "net00001"
            // and the first user group name is "team 00001"; past 99999 it just grows wider, as in
            // "user100000".
            std::string name = fmt::format("{}{:05}", plainPrefix_, ++plainNumber_);
            if (take(name)) return name;
        }
    }

private:
    // The rule runs first, so a rejected name is never recorded in taken_; insert's second is
    // false for a duplicate.
    bool take(const std::string& name) { return rule_(name).ok() && taken_.insert(name).second; }

    std::span<const std::string_view> hostile_;
    std::string_view plainPrefix_;
    Rule rule_;
    std::set<std::string> taken_;
    // Only grows, so each hostile name is tried at most once per Names object.
    std::size_t nextHostile_ = 0;
    int plainNumber_ = 0;
};

template <typename T, typename Field>
std::set<std::string> namesOf(const std::vector<T>& items, Field field) {
    std::set<std::string> names;
    // field is a pointer to a member, such as &Network::name, read from each item.
    for (const T& item : items) names.insert(item.*field);
    return names;
}

// The ids or names that the next kind links to: the ones just generated,
// or else all that state has.
template <typename T, typename Field>
std::vector<std::string> linkTargets(const std::vector<T>& items, int generated, Field field) {
    // The generators append, so the last `generated` items are the ones just made; with a count of
    // zero or less the whole vector is used. Example: two groups already, three generated, size 5,
    // targets are items 2 to 4.
    const auto first = items.end() - (generated > 0 ? generated : static_cast<int>(items.size()));
    std::vector<std::string> targets;
    for (auto it = first; it != items.end(); ++it) targets.push_back((*it).*field);
    return targets;
}

void generateNetworkGroups(State& state, int count, int64_t now) {
    Names names(
        kHostileNetworkGroupNames, "netgroup",
        [](std::string_view n) { return rules::checkName("network group name", n); },
        namesOf(state.networkGroups, &NetworkGroup::name));
    for (int i = 0; i < count; ++i) {
        state.networkGroups.push_back(
            {std::to_string(state.counters.nextNetworkGroupId++), names.next(), now - kAgeMs});
    }
}

void generateNetworks(State& state, int count, const std::vector<std::string>& groups, int64_t now) {
    Names names(
        kHostileNetworkNames, "net", [](std::string_view n) { return rules::checkName("network name", n); },
        namesOf(state.networks, &Network::name));
    for (int i = 0; i < count; ++i) {
        const int high = 64 + i / 256, low = i % 256;
        Network n;
        n.id = std::to_string(state.counters.nextNetworkId++);
        n.name = names.next();
        n.prop = std::string(words::kCustomProp);
        // Networks go round-robin over the groups; with no groups groupId keeps its default.
        if (!groups.empty()) n.groupId = groups[static_cast<std::size_t>(i) % groups.size()];
        n.routedNetworks = {fmt::format("10.{}.{}.0/24", high, low)};
        // Every fifth network also routes an IPv6 /64 with i in hex, e.g. i=10 gives
        // fd00:0:a::/64.
        if (i % 5 == 0) n.routedNetworks.push_back(fmt::format("fd00:0:{:x}::/64", i));
        n.encryption = std::string(
            words::kEncryptionAlgorithms[static_cast<std::size_t>(i) % words::kEncryptionAlgorithms.size()]);
        n.obfuscation = i % 4 == 1 && n.encryption != words::kSm4;
        // Every third network gets a name server at .53 of its own /24, every even one the domain
        // n{i+1}.corp.example.com.
        if (i % 3 == 0) n.nameServers = {fmt::format("10.{}.{}.53", high, low)};
        if (i % 2 == 0) n.domains = {fmt::format("n{}.corp.example.com", i + 1)};
        n.createdAt = now - kAgeMs;
        state.networks.push_back(std::move(n));
    }
}

// Office hours, a weekend quota, a rule switched off and a daily quota, in
// turn; the quotas vary with i.
AccessRule accessRule(int i) {
    const std::vector<bool> workdays{true, true, true, true, true, false, false};
    const std::vector<bool> weekend{false, false, false, false, false, true, true};
    const std::vector<bool> alternate{true, false, true, false, true, false, false};
    // Cycles 1 to 5 GiB with i; the weekend rule takes ten times it. Example: i=1 gives 2 GiB and
    // a 20 GiB weekend quota, i=3 a 4 GiB daily quota.
    const int64_t quota = (1 + i % 5) * kGiB;
    switch (i % 4) {
        case 0:
            return {.name = "office-hours",
                    .enabled = true,
                    .weekdays = workdays,
                    .startTime = "08:00:00",
                    .endTime = "20:00:00"};
        case 1:
            return {.name = "weekend-quota",
                    .enabled = true,
                    .weekdays = weekend,
                    .startTime = "10:00:00",
                    .endTime = "18:00:00",
                    .limitType = "quota-based",
                    .trafficLimitBytes = 10 * quota};
        case 2:
            return {.name = "suspended",
                    .enabled = false,
                    .weekdays = alternate,
                    .startTime = "09:00:00",
                    .endTime = "17:30:00"};
        default:
            return {.name = "daily-quota",
                    .enabled = true,
                    .weekdays = std::vector<bool>(7, true),
                    .startTime = "00:00:00",
                    .endTime = "23:59:59",
                    .limitType = "quota-based",
                    .periodUnit = "day",
                    .trafficLimitBytes = quota};
    }
}

void generateUserGroups(State& state, int count, const std::vector<std::string>& networkGroups, int64_t now) {
    Names names(kHostileUserGroupNames, "team ", rules::checkUserGroupName,
                namesOf(state.userGroups, &UserGroup::name));
    for (int i = 0; i < count; ++i) {
        UserGroup g;
        g.name = names.next();
        // Grants 1 to 3 consecutive network groups from index i, wrapping, but never more than
        // exist. With 4 groups, i=2 gets groups 2, 3 and 0; with none the loop is skipped, so the
        // modulo never divides by zero.
        const std::size_t grants = std::min<std::size_t>(1 + i % 3, networkGroups.size());
        for (std::size_t k = 0; k < grants; ++k) {
            g.networkGroupIds.push_back(
                networkGroups[(static_cast<std::size_t>(i) + k) % networkGroups.size()]);
        }
        g.rule = accessRule(i);
        g.createdAt = now - kAgeMs;
        state.userGroups.push_back(std::move(g));
    }
}

// One in five users is short-term, one in four of those already ended; one
// in ten is in no group.
void generateUsers(State& state, int count, const std::vector<std::string>& groups, int64_t now) {
    // Device limits cycle through these six values with i.
    static constexpr int32_t kDeviceLimits[] = {3, 1, 5, 10, 2, 99};
    Names names(kHostileUsernames, "user", rules::checkUsername, namesOf(state.accounts, &Account::username));
    // Hashed once per call and copied into every account, so the generated users cost a single
    // hashing.
    const std::string passwordHash = crypto::hashPassword(kGeneratedPassword);
    std::size_t members = 0;
    for (int i = 0; i < count; ++i) {
        Account a;
        a.username = names.next();
        a.passwordHash = passwordHash;
        a.accountType = std::string(i % 5 == 4 ? words::kShortTermUser : words::kRegularUser);
        if (i % 5 == 4) {
            // Short-term users are i%5==4; those with i%20==4 expired 1 to 30 days ago, the rest
            // expire 1 to 365 days ahead. Example: i=4 ended 5 days ago, i=9 ends in 10 days;
            // expireAt is in seconds.
            const int64_t days = i % 20 == 4 ? -(1 + i % 30) : 1 + i % 365;
            a.expireAt = (now + days * kDayMs) / 1000;
        }
        a.deviceLimit = kDeviceLimits[static_cast<std::size_t>(i) % std::size(kDeviceLimits)];
        // MFA is enforced for one user in seven, i%7==3.
        a.enforcedMfa = i % 7 == 3;
        // members counts only the placed users, so skipping i%10==9 does not skip a group in the
        // round-robin: i=8 takes groups[8], i=10 takes groups[9].
        if (i % 10 != 9 && !groups.empty()) a.userGroup = groups[members++ % groups.size()];
        a.createdAt = a.updatedAt = now - kAgeMs;
        state.accounts.push_back(std::move(a));
    }
}

}  // namespace

void generateSetup(State& state, const GenerateSizes& sizes, int64_t now) {
    generateNetworkGroups(state, sizes.networkGroups, now);
    // Networks and user groups both link to network group ids, so network groups must exist first.
    const auto networkGroups = linkTargets(state.networkGroups, sizes.networkGroups, &NetworkGroup::id);
    generateNetworks(state, sizes.networks, networkGroups, now);
    generateUserGroups(state, sizes.userGroups, networkGroups, now);
    // Users link to user groups by name, not by id.
    generateUsers(state, sizes.users, linkTargets(state.userGroups, sizes.userGroups, &UserGroup::name), now);
}

// Lists each of the four kinds of kGeneratedKinds in its order, a count of zero included.
std::string describe(const GenerateSizes& sizes) {
    std::vector<std::string> parts;
    for (const GeneratedKind& kind : kGeneratedKinds) {
        parts.push_back(fmt::format("{} {}", sizes.*kind.count, kind.name));
    }
    return fmt::format("{}", fmt::join(parts, ", "));
}

}  // namespace devmanager
