/*
 * Checks makePlan, which turns a desired and a live Setup into an ordered list of Steps. Each step
 * is a create, an update or a remove of one object, and lists the indices of earlier steps it must
 * wait for. Live objects left alone go into a kept list. The test also checks the helpers that
 * read or adjust a plan or a Setup: checkDeletes against a delete limit, countSteps, and
 * spellEncryption and writesEncryption for encryption names. stepsOf and keptOf render plans so
 * each test compares whole lists.
 */
#include "cmdutil/state/plan.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cmdutil/state/read_file.h"

namespace kova::state {
namespace {

using Lines = std::vector<std::string>;

// Same as in the diff test: any problem the file has fails the test through EXPECT, and the empty
// Setup lets the test go on.
Setup setupOf(std::string_view text) {
    FileReading reading = readSetup(text);
    EXPECT_TRUE(reading.problems.empty()) << fmt::format("{}", fmt::join(reading.problems.lines("t"), "\n"));
    return reading.setup.value_or(Setup());
}

// The trailing return is reached only for a value outside the three enumerators.
std::string_view actionSign(Action action) {
    switch (action) {
        case Action::create:
            return "+";
        case Action::update:
            return "~";
        case Action::remove:
            return "-";
    }
    return "";
}

// Each step on a line with its position and the ones it waits for:
// "2 + network lab-net after 0".
Lines stepsOf(const Plan& plan) {
    // A step's after holds indices into plan.steps, printed space-separated, so "4 ~ user mover
    // after 3" waits for step 3.
    Lines lines;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const Step& step = plan.steps[i];
        std::string line =
            fmt::format("{} {} {} {}", i, actionSign(step.action), kindWord(step.kind), step.name);
        if (!step.after.empty()) line += fmt::format(" after {}", fmt::join(step.after, " "));
        lines.push_back(line);
    }
    return lines;
}

// Kept objects print as kind and name, in the order the plan holds them.
Lines keptOf(const Plan& plan) {
    Lines lines;
    for (const Kept& kept : plan.kept) lines.push_back(fmt::format("{} {}", kindWord(kept.kind), kept.name));
    return lines;
}

// Live side: the old-* objects exist only here and are either kept or removed. moved-net, mover
// and edge-1 point at old objects the file moves them away from. lab, staff and erin match the
// file and need no step.
constexpr std::string_view kLive = R"(
network-groups:
  old-lab: {}
  lab: {}
networks:
  old-net:
    network-group: old-lab
    routed-networks: [10.9.0.0/16]
    encryption: chacha20-poly1305
    obfuscation: false
  moved-net:
    network-group: old-lab
    routed-networks: [10.8.0.0/16]
    encryption: SM4
    obfuscation: false
user-groups:
  old-staff:
    network-groups: [old-lab]
  staff:
    network-groups: [lab]
users:
  dave:
    group: old-staff
    type: regularUser
    expires: never
  mover:
    group: old-staff
    type: regularUser
    expires: never
  erin:
    group: staff
    type: regularUser
    expires: never
service-nodes:
  edge-1:
    joined-networks: [old-net]
  edge-2:
    joined-networks: []
)";

// Creates in Kind's order, each after the creates of what it names.
constexpr std::string_view kFile = R"(
network-groups:
  lab: {}
  new-lab: {}
networks:
  moved-net:
    network-group: new-lab
  new-net:
    network-group: new-lab
    routed-networks: [10.1.0.0/16]
    encryption: chacha20-poly1305
user-groups:
  staff: {}
  new-staff:
    network-groups: [new-lab, lab]
users:
  erin: {}
  mover:
    group: new-staff
  newbie:
    group: new-staff
service-nodes:
  edge-1:
    joined-networks: [new-net]
)";

// Without prune, objects that match (lab, staff, erin) get no step, and live objects the file
// omits are listed as kept. Steps run in kind order: network groups, networks, user groups, users,
// service nodes. A step waits only on creates it names. new-staff waits on step 0 (new-lab) but
// not on lab, which already exists. edge-1 waits on step 2, which creates new-net. old-net stays
// kept even though edge-1 leaves it.
TEST(MakePlanTest, OrdersStepsByWhatTheyName) {
    const state::Setup desired = setupOf(kFile);
    const state::Setup live = setupOf(kLive);
    auto plan = makePlan(desired, live, {.prune = false});
    ASSERT_TRUE(plan.ok()) << plan.error().message();
    EXPECT_EQ(stepsOf(*plan), (Lines{
                                  "0 + network-group new-lab",
                                  "1 ~ network moved-net after 0",
                                  "2 + network new-net after 0",
                                  "3 + user-group new-staff after 0",
                                  "4 ~ user mover after 3",
                                  "5 + user newbie after 3",
                                  "6 ~ service-node edge-1 after 2",
                              }));
    EXPECT_EQ(keptOf(*plan), (Lines{"network-group old-lab", "network old-net", "user-group old-staff",
                                    "user dave", "service-node edge-2"}));
}

// With prune, removals follow every create and update, in reverse kind order. Each removal waits
// for the steps that let go of it. old-staff waits on 4 (mover leaves) and 7 (dave is removed).
// old-net waits on 6 (edge-1 leaves it). old-lab waits on 1 (moved-net leaves), 8 and 9. Nothing
// names a user, so removing dave waits on nothing.
TEST(MakePlanTest, PruneDeletesInReverseAfterWhatLetsGoOfThem) {
    auto plan = makePlan(setupOf(kFile), setupOf(kLive), {.prune = true});
    ASSERT_TRUE(plan.ok()) << plan.error().message();
    EXPECT_EQ(stepsOf(*plan), (Lines{
                                  "0 + network-group new-lab",
                                  "1 ~ network moved-net after 0",
                                  "2 + network new-net after 0",
                                  "3 + user-group new-staff after 0",
                                  "4 ~ user mover after 3",
                                  "5 + user newbie after 3",
                                  "6 ~ service-node edge-1 after 2",
                                  "7 - user dave",
                                  "8 - user-group old-staff after 4 7",
                                  "9 - network old-net after 6",
                                  "10 - network-group old-lab after 1 8 9",
                              }));
    // Service nodes are never deleted.
    EXPECT_EQ(keptOf(*plan), (Lines{"service-node edge-2"}));
    // The limit is inclusive: 4 deletes pass a limit of 4, and a limit of 3 refuses the whole
    // plan.
    EXPECT_TRUE(checkDeletes(*plan, 4).ok());
    EXPECT_EQ(checkDeletes(*plan, 3).error().message(),
              "4 to delete, more than --max-deletes allows (3): nothing is changed");
    // Worked from the steps above: creates are 0, 2, 3 and 5; updates are 1, 4 and 6; deletes are
    // 7 to 10.
    const StepCounts counts = countSteps(*plan);
    EXPECT_EQ(counts.creates, 4);
    EXPECT_EQ(counts.updates, 3);
    EXPECT_EQ(counts.deletes, 4);
}

TEST(MakePlanTest, RefusesWhatNoCallCouldDoAllAtOnce) {
    struct Case {
        std::string_view file;
        std::string_view error;
    };
    const Case cases[] = {
        {"users: {erin: {type: shortTermUser, expires: 2040-01-01T00:00:00Z}}",
         "user 'erin': a user keeps the type and expire time it was created with (type regularUser -> "
         "shortTermUser, expires never -> 2040-01-01T00:00:00Z): delete it and create it again"},
        {"users: {late: {expires: 2001-01-01T00:00:00Z}, fine: {expires: 2040-01-01T00:00:00Z}}",
         "user 'late' is new and expires 2001-01-01T00:00:00Z, which has passed"},
        {"networks: {bare: {}}",
         "network 'bare' is new and needs its routed-networks; network 'bare' is new and needs its encryption"},
        {"networks: {moved-net: {obfuscation: true}}",
         "network 'moved-net': SM4 encryption algorithm does not support obfuscation. Please choose a different "
         "encryption method or disable obfuscation"},
    };
    const state::Setup live = setupOf(kLive);
    for (const Case& c : cases) {
        // {} takes the default options.
        auto plan = makePlan(setupOf(c.file), live, {});
        ASSERT_FALSE(plan.ok()) << c.file;
        EXPECT_EQ(plan.error().message(), c.error) << c.file;
    }
}

// Live erin is set to 978307200, which is 2001-01-01T00:00:00Z as the file writes it. The expire
// time matches, so it is not sent and its having passed raises no problem; only the device limit
// makes the update.
TEST(MakePlanTest, AnExpireTimeThatPassedIsNoProblemWhereItIsNotSent) {
    state::Setup live = setupOf(kLive);
    (*live.users)["erin"].expires = 978307200;  // 2001-01-01
    auto plan =
        makePlan(setupOf("users: {erin: {expires: 2001-01-01T00:00:00Z, device-limit: 5}}"), live, {});
    ASSERT_TRUE(plan.ok()) << plan.error().message();
    EXPECT_EQ(stepsOf(*plan), (Lines{"0 ~ user erin"}));
}

// spellEncryption rewrites each network's encryption to the offered spelling, matching without
// regard to case, and leaves a network with no encryption as nullopt. Names that are not offered
// are all reported, each with the list of options. With an empty offer nothing is checked.
// writesEncryption is false when no network sets an encryption.
TEST(SpellEncryptionTest, TakesTheManagersSpellingOrRefusesWhatItLacks) {
    const std::vector<std::string> offered{"SM4", "chacha20-poly1305"};
    state::Setup desired =
        setupOf("networks: {n-a: {encryption: sm4}, n-b: {encryption: CHACHA20-Poly1305}, n-c: {}}");
    EXPECT_TRUE(writesEncryption(desired));
    ASSERT_TRUE(spellEncryption(desired, offered).ok());
    EXPECT_EQ((*desired.networks)["n-a"].encryption, "SM4");
    EXPECT_EQ((*desired.networks)["n-b"].encryption, "chacha20-poly1305");
    EXPECT_EQ((*desired.networks)["n-c"].encryption, std::nullopt);

    state::Setup unknown = setupOf("networks: {n-a: {encryption: aes}, n-b: {encryption: des}}");
    EXPECT_EQ(spellEncryption(unknown, offered).error().message(),
              "network 'n-a': invalid encryption algorithm 'aes'. Available options: SM4, chacha20-poly1305; "
              "network 'n-b': invalid encryption algorithm 'des'. Available options: SM4, chacha20-poly1305");
    // Without an offer the Manager judges.
    EXPECT_TRUE(spellEncryption(unknown, {}).ok());
    EXPECT_FALSE(writesEncryption(setupOf("networks: {n-a: {}}\nusers: {}")));
}

}  // namespace
}  // namespace kova::state
