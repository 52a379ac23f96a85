// The setup of --generate: what it makes and how it links it, the names a
// reader may take for something else, that the same counts make the same
// setup, and that the Manager's own create methods accept all of it.
#include "state/generate.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "crypto/crypto.h"
#include "harness.h"
#include "service/shared/shared_messages.h"
#include "state/seed.h"

namespace dmtest {
namespace {

using devmanager::Account;
using devmanager::GenerateSizes;
using devmanager::Network;
using devmanager::NetworkGroup;
using devmanager::State;
using devmanager::UserGroup;

// Takes the items of all that come after the first seeded.size() of them, since generation appends
// to the seeded lists and leaves the seed's own items in front; with 2 seeded accounts and 202 in
// all, the last 200 come back.
template <typename T>
std::vector<T> after(const std::vector<T>& all, const std::vector<T>& seeded) {
    return {all.begin() + static_cast<std::ptrdiff_t>(seeded.size()), all.end()};
}

// Gathers one string member of each item through a member pointer; being a set, it drops repeats,
// so comparing its size with the item count shows whether all the values differ.
template <typename T, typename Field>
std::set<std::string> valuesOf(const std::vector<T>& items, Field field) {
    std::set<std::string> values;
    for (const T& item : items) values.insert(item.*field);
    return values;
}

// What state has beyond what seeded has, without the password hashes,
// whose salt is drawn at random.
State generatedPart(const State& state, const State& seeded) {
    // Only the four lists are filled, so any other part of State, the counters among them, stays
    // at its default value and takes no part in a comparison of two parts.
    State part;
    part.accounts = after(state.accounts, seeded.accounts);
    // Two generations of the same sizes hash the same password with different salts, so the hashes
    // are emptied before their states are compared as JSON.
    for (Account& a : part.accounts) a.passwordHash.clear();
    part.userGroups = after(state.userGroups, seeded.userGroups);
    part.networks = after(state.networks, seeded.networks);
    part.networkGroups = after(state.networkGroups, seeded.networkGroups);
    return part;
}

// The seeded state with sizes generated on top of it.
struct Generated {
    // seeded is declared before state, so it is built first and state can start as its copy;
    // swapping the two fields would copy a state not yet built.
    explicit Generated(const GenerateSizes& sizes, const std::string& adminUsername = kAdmin)
        : seeded(devmanager::seedState(adminUsername, kAdminPassword, kStart)), state(seeded) {
        devmanager::generateSetup(state, sizes, kStart);
    }

    std::vector<Account> users() const { return after(state.accounts, seeded.accounts); }
    std::vector<UserGroup> userGroups() const { return after(state.userGroups, seeded.userGroups); }
    std::vector<Network> networks() const { return after(state.networks, seeded.networks); }
    std::vector<NetworkGroup> networkGroups() const {
        return after(state.networkGroups, seeded.networkGroups);
    }

    // Qualified because this member's own name hides the free function of the same name.
    State generatedPart() const { return dmtest::generatedPart(state, seeded); }

    State seeded;
    State state;
};

TEST(GenerateTest, MakesEachKindLinkedToTheNext) {
    // Every kind is given a count, so none of them falls back on what the seed holds.
    const Generated setup({.users = 200, .userGroups = 24, .networks = 60, .networkGroups = 12});
    const auto users = setup.users();
    const auto userGroups = setup.userGroups();
    const auto networks = setup.networks();
    const auto networkGroups = setup.networkGroups();
    ASSERT_EQ(users.size(), 200u);
    ASSERT_EQ(userGroups.size(), 24u);
    ASSERT_EQ(networks.size(), 60u);
    ASSERT_EQ(networkGroups.size(), 12u);

    // Ids are unique within each kind, and each one lies below its counter, so ids handed out
    // later by the Manager cannot collide with the generated ones.
    const auto networkGroupIds = valuesOf(networkGroups, &NetworkGroup::id);
    EXPECT_EQ(networkGroupIds.size(), networkGroups.size());
    EXPECT_EQ(valuesOf(networks, &Network::id).size(), networks.size());
    for (const Network& n : networks) {
        EXPECT_TRUE(networkGroupIds.count(n.groupId)) << n.name;
        EXPECT_LT(std::stoll(n.id), setup.state.counters.nextNetworkId);
    }
    // The set of group ids the networks point at equals the set of all generated group ids, so no
    // network group is left empty.
    EXPECT_EQ(valuesOf(networks, &Network::groupId), networkGroupIds) << "every network group holds networks";
    for (const std::string& id : networkGroupIds)
        EXPECT_LT(std::stoll(id), setup.state.counters.nextNetworkGroupId);

    bool timeWindow = false, disabled = false, quota = false;
    for (const UserGroup& g : userGroups) {
        EXPECT_FALSE(g.networkGroupIds.empty()) << g.name;
        for (const std::string& id : g.networkGroupIds) EXPECT_TRUE(networkGroupIds.count(id)) << g.name;
        // A time window needs an enabled rule on between one and six weekdays with a start time;
        // the three flags show that rules of each sort are generated at least once.
        const auto days = std::count(g.rule.weekdays.begin(), g.rule.weekdays.end(), true);
        timeWindow |= g.rule.enabled && days > 0 && days < 7 && !g.rule.startTime.empty();
        disabled |= !g.rule.enabled;
        quota |= g.rule.limitType == "quota-based" && g.rule.trafficLimitBytes > 0;
    }
    EXPECT_TRUE(timeWindow && disabled && quota);

    const auto userGroupNames = valuesOf(userGroups, &UserGroup::name);
    std::set<std::string> joined;
    std::set<int32_t> deviceLimits;
    std::set<bool> mfa;
    int shortTerm = 0, ended = 0, ungrouped = 0;
    for (const Account& a : users) {
        if (a.userGroup.empty()) {
            ++ungrouped;
        } else {
            EXPECT_TRUE(userGroupNames.count(a.userGroup)) << a.username;
            joined.insert(a.userGroup);
        }
        if (a.accountType == "shortTermUser") {
            ++shortTerm;
            EXPECT_GT(a.expireAt, 0) << a.username;
            // expireAt is multiplied by 1000 before it is compared with kStart; users below it
            // have already ended at the start.
            if (a.expireAt * 1000 < kStart) ++ended;
        } else {
            EXPECT_EQ(a.accountType, "regularUser");
            EXPECT_EQ(a.expireAt, 0) << a.username;
        }
        EXPECT_TRUE(a.deviceLimit >= 1 && a.deviceLimit <= 99) << a.username;
        deviceLimits.insert(a.deviceLimit);
        mfa.insert(a.enforcedMfa);
        // All users share one hash, so checking users[0] against the generated password checks
        // every one of them.
        EXPECT_EQ(a.passwordHash, users[0].passwordHash) << "one hash for all";
    }
    EXPECT_EQ(joined, userGroupNames) << "every user group has members";
    EXPECT_GT(ungrouped, 0);
    // More short-term users than ended ones means some short-term users are still running, while
    // at least one has ended.
    EXPECT_GT(shortTerm, ended);
    EXPECT_GT(ended, 0);
    // At least three device limits and both MFA settings appear, so the users vary in each of
    // these fields.
    EXPECT_GE(deviceLimits.size(), 3u);
    EXPECT_EQ(mfa.size(), 2u);
    EXPECT_TRUE(devmanager::crypto::verifyPassword(devmanager::kGeneratedPassword, users[0].passwordHash));
}

TEST(GenerateTest, AKindLeftOutIsTakenFromTheSeed) {
    // With only networks counted, the networks can join nothing but the seed's two network groups,
    // and no other kind is generated.
    const Generated networksOnly({.networks = 6});
    EXPECT_TRUE(networksOnly.users().empty() && networksOnly.userGroups().empty() &&
                networksOnly.networkGroups().empty());
    EXPECT_EQ(valuesOf(networksOnly.networks(), &Network::groupId),
              (std::set<std::string>{"12315", "12316"}));

    const Generated userGroupsOnly({.userGroups = 4});
    for (const UserGroup& g : userGroupsOnly.userGroups()) {
        for (const std::string& id : g.networkGroupIds) EXPECT_TRUE(id == "12315" || id == "12316") << id;
    }

    // Users with no user groups generated join the seed's groups or none; the empty string stands
    // for no group.
    const Generated usersOnly({.users = 12});
    EXPECT_EQ(valuesOf(usersOnly.users(), &Account::userGroup),
              (std::set<std::string>{"", "contractors", "staff"}));
}

TEST(GenerateTest, NamesIncludeOnesAReaderMayTakeForSomethingElse) {
    // A name the state has already is not generated again.
    const Generated setup({.users = 60, .userGroups = 40, .networks = 30, .networkGroups = 20}, "null");
    struct Kind {
        const char* what;
        std::set<std::string> names;
        std::vector<std::string> expected;
    };
    const Kind kinds[] = {
        {"users",
         valuesOf(setup.users(), &Account::username),
         {"no", "on", "0755", "1e3", "-1", ".inf", "-dash", ".dot", "!bang", "@at", "$dollar", "00"}},
        {"networks",
         valuesOf(setup.networks(), &Network::name),
         {"no", "null", "0755", "1e3", "-net", ".net", "网络", "东京-01"}},
        {"network groups",
         valuesOf(setup.networkGroups(), &NetworkGroup::name),
         {"off", "0644", "2e5", "-group", "组一", "总部网络组"}},
        {"user groups",
         valuesOf(setup.userGroups(), &UserGroup::name),
         {"~ ~", "two words", " padded ", "it's", "\"quoted\"", "key: value", "#comment", "- item", "研发组",
          "équipe", "🚀 rocket"}},
    };
    for (const Kind& kind : kinds) {
        for (const std::string& name : kind.expected)
            EXPECT_TRUE(kind.names.count(name)) << kind.what << ": " << name;
    }
    // The sizes match the counts asked for, so the names skipped as taken are made up for by
    // others rather than dropped.
    EXPECT_EQ(kinds[0].names.size(), 60u) << "user names are all different";
    EXPECT_FALSE(kinds[0].names.count("null")) << "the administrator's name";
    EXPECT_EQ(kinds[1].names.size(), 30u);
    EXPECT_EQ(kinds[2].names.size(), 20u);
    EXPECT_EQ(kinds[3].names.size(), 40u);
}

// Generation draws nothing at random apart from the salts, so equal sizes on equal seeds give the
// same JSON once the hashes are emptied.
TEST(GenerateTest, TheSameCountsMakeTheSameSetup) {
    const GenerateSizes sizes{.users = 50, .userGroups = 10, .networks = 20, .networkGroups = 5};
    const Generated first(sizes);
    const Generated second(sizes);
    EXPECT_EQ(devmanager::stateToJson(first.generatedPart()),
              devmanager::stateToJson(second.generatedPart()));
}

class GeneratedSetupTest : public DevManagerTest {};

// A Manager with the seed alone is sent every generated object, as its own
// create methods take them and in the order they were generated: it makes
// them all, with the same ids.
TEST_F(GeneratedSetupTest, TheCreateMethodsAcceptAllOfIt) {
    // Each kind is sent in the order it depends on: network groups before the networks that join
    // them, both before the user groups that point at them, and user groups before the users that
    // join them.
    const Generated setup({.users = 40, .userGroups = 40, .networks = 20, .networkGroups = 16});
    const std::string token = admin();
    // The generated objects were made 40 days before the start, when the
    // users that have ended since had not.
    advanceSeconds(-40 * 24 * 3600);

    for (const NetworkGroup& g : setup.networkGroups()) {
        pb::NetworkGroup::CreateRequest req;
        req.set_group_name(g.name);
        pb::NetworkGroup::Id id;
        const grpc::Status status = call(&Stub::NetworkGroupCreate, req, id, token);
        ASSERT_TRUE(status.ok()) << g.name << ": " << status.error_message();
        // The Manager numbers objects from the same counters as the generator, so the id it
        // answers matches the generated one only while objects are created in generated order.
        EXPECT_EQ(id.id(), g.id);
    }
    for (const Network& n : setup.networks()) {
        pb::Network::CreateRequest req;
        req.set_network_name(n.name);
        for (const auto& r : n.routedNetworks) req.add_routed_networks(r);
        req.set_encryption_algo(n.encryption);
        for (const auto& s : n.nameServers) req.add_name_servers(s);
        for (const auto& d : n.domains) req.add_domains(d);
        req.set_obfuscation(n.obfuscation);
        req.set_network_group_id(n.groupId);
        pb::Network::Id id;
        const grpc::Status status = call(&Stub::NetworkCreate, req, id, token);
        ASSERT_TRUE(status.ok()) << n.name << ": " << status.error_message();
        EXPECT_EQ(id.id(), n.id);
    }
    for (const UserGroup& g : setup.userGroups()) {
        pb::UserGroup::CreateRequest req;
        req.set_group_name(g.name);
        for (const auto& id : g.networkGroupIds) req.add_network_groups(id);
        // The stored rule is turned back into the request's access control form, so the Manager
        // rebuilds the same rule from it.
        devmanager::fillRule(g.rule, *req.mutable_access_control());
        const grpc::Status status = call(&Stub::UserGroupCreate, req, token);
        ASSERT_TRUE(status.ok()) << g.name << ": " << status.error_message();
    }
    for (const Account& a : setup.users()) {
        pb::User::CreateRequest req;
        req.set_username(a.username);
        // The plain generated password is sent, since only its hash is stored; the Manager salts
        // it anew, and the comparison below empties the hashes.
        req.set_password(std::string(devmanager::kGeneratedPassword));
        req.set_account_type(a.accountType);
        req.set_expire_at(a.expireAt);
        req.set_device_limit(a.deviceLimit);
        req.set_user_group(a.userGroup);
        req.set_enforced_mfa(a.enforcedMfa);
        const grpc::Status status = call(&Stub::UserCreate, req, token);
        ASSERT_TRUE(status.ok()) << a.username << ": " << status.error_message();
    }

    // What the Manager added beyond the seed, taken with the same helper, must match the generated
    // part field for field, order and ids included.
    EXPECT_EQ(devmanager::stateToJson(generatedPart(store().state, setup.seeded)),
              devmanager::stateToJson(setup.generatedPart()));
}

}  // namespace
}  // namespace dmtest
