/*
 * Checks diffSetups, which compares a Setup read from the state file with the live Setup and gives
 * one ObjectDiff per object: a verdict and the changed fields, each with label, old value and new
 * value. It also checks kindsToFetch, which picks the kinds to ask the Manager for. Both sides go
 * through readSetup, so the live side is written as YAML in kLive with every field set. linesOf
 * renders each diff as one line, so a single vector comparison covers verdicts, kinds, names,
 * changes and their order.
 */
#include "cmdutil/state/diff.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cmdutil/state/read_file.h"

namespace kova::state {
namespace {

using Lines = std::vector<std::string>;

// A setup as the state file writes it; the test fails on a file it refuses.
Setup setupOf(std::string_view text) {
    // A file readSetup refuses fails the current test through EXPECT with every problem printed,
    // and the empty Setup fallback lets the remaining checks still run.
    FileReading reading = readSetup(text);
    EXPECT_TRUE(reading.problems.empty()) << fmt::format("{}", fmt::join(reading.problems.lines("t"), "\n"));
    return reading.setup.value_or(Setup());
}

// Control reaches the trailing return only for a value outside the four enumerators.
std::string_view verdictWord(Verdict verdict) {
    switch (verdict) {
        case Verdict::create:
            return "create";
        case Verdict::update:
            return "update";
        case Verdict::unchanged:
            return "unchanged";
        case Verdict::notInFile:
            return "not in file";
    }
    return "";
}

// Each object's verdict on a line: "update user alice: device limit 3 -> 5".
Lines linesOf(const std::vector<ObjectDiff>& diffs) {
    // The first change follows the name after ":" and each later one after ",", for example
    // "update user alice: group staff -> ops, device limit 3 -> 5".
    Lines lines;
    for (const ObjectDiff& diff : diffs) {
        std::string line = fmt::format("{} {} {}", verdictWord(diff.verdict), kindWord(diff.kind), diff.name);
        for (std::size_t i = 0; i < diff.changes.size(); ++i) {
            const FieldChange& change = diff.changes[i];
            line += fmt::format("{} {} {} -> {}", i == 0 ? ":" : ",", change.label, change.from, change.to);
        }
        lines.push_back(line);
    }
    return lines;
}

// The Manager's side: every field set, as fetchSetup gives it.
constexpr std::string_view kLive = R"(
network-groups:
  lab: {}
  office: {}
networks:
  lab-net:
    network-group: lab
    routed-networks: [10.1.0.0/16, 10.2.0.0/16]
    encryption: chacha20-poly1305
    name-servers: []
    domains: [lab.example.com]
    obfuscation: false
user-groups:
  staff:
    network-groups: [lab]
    access-control:
      name: default
      enabled: true
      weekdays: [monday, friday]
      start-time: "08:00:00"
      end-time: "18:00:00"
      limit-type: unlimited
      period: 1
      period-unit: month
      traffic-limit-mb: 10240
  ops:
    network-groups: []
users:
  alice:
    group: staff
    type: regularUser
    expires: never
    device-limit: 3
    enforced-mfa: false
  erin:
    group: ""
    type: regularUser
    expires: never
    device-limit: 3
    enforced-mfa: false
service-nodes:
  edge-1:
    address: 203.0.113.5
    port-range-start: 40000
    port-range-end: 40100
    port-auto-change: false
    joined-networks: [lab-net]
)";

// Each case diffs one file against kLive. The expected lines show the rules. An empty file gives
// no diffs at all, and a kind without a section gives none for that kind. Objects are listed kind
// by kind, then by name, so ops comes before staff although kLive writes staff first. A field the
// file leaves out is never compared. Sets compare without order or duplicates. Clock times compare
// by value, so "8:00:00" equals "08:00:00". Changes come in a fixed field order, with group before
// device limit even though the file writes device-limit first. An empty set or group prints as
// "(none)".
TEST(DiffSetupsTest, ComparesOnlyWhatTheFileSets) {
    struct Case {
        std::string_view name;
        std::string_view file;
        Lines want;
    };
    const Case cases[] = {
        {"no section: nothing managed", "", {}},
        {"the whole live setup is no change",
         kLive,
         {"unchanged network-group lab", "unchanged network-group office", "unchanged network lab-net",
          "unchanged user-group ops", "unchanged user-group staff", "unchanged user alice",
          "unchanged user erin", "unchanged service-node edge-1"}},
        {"fields left out keep their live values",
         "users: {alice: {}, erin: {device-limit: 3}}",
         {"unchanged user alice", "unchanged user erin"}},
        {"sets compare as sets, an empty one as none",
         "networks: {lab-net: {routed-networks: [10.2.0.0/16, 10.1.0.0/16, 10.1.0.0/16], name-servers: []}}",
         {"unchanged network lab-net"}},
        {"a rule the Manager fills in where the file is silent",
         "user-groups: {staff: {access-control: {enabled: true}}, ops: {}}",
         {"unchanged user-group ops", "unchanged user-group staff"}},
        {"clock times as the times they read as",
         "user-groups: {staff: {access-control: {start-time: \"8:00:00\", end-time: \"18:00:00.0\"}}, ops: {}}",
         {"unchanged user-group ops", "unchanged user-group staff"}},
        {"changed fields, old -> new, in the file's order",
         "users: {alice: {device-limit: 5, group: ops}, erin: {enforced-mfa: true, expires: "
         "2040-01-02T03:04:05Z}}",
         {"update user alice: group staff -> ops, device limit 3 -> 5",
          "update user erin: expires never -> 2040-01-02T03:04:05Z, enforced MFA false -> true"}},
        {"an emptied set and group",
         "networks: {lab-net: {network-group: \"\", domains: [], name-servers: [10.1.0.53]}}",
         {"update network lab-net: network group lab -> (none), name servers (none) -> [10.1.0.53], domains "
          "[lab.example.com] -> (none)"}},
        {"each sub-field of the rule",
         "user-groups: {staff: {access-control: {weekdays: [monday, tuesday], traffic-limit-mb: 1, end-time: "
         "\"17:00:00\"}}, ops: {}}",
         {"unchanged user-group ops",
          "update user-group staff: access control weekdays [monday friday] -> [monday tuesday], access "
          "control end time 18:00:00 -> 17:00:00, access control traffic limit 10240 MB -> 1 MB"}},
        {"new objects and objects not in the file",
         "network-groups: {lab: {}, new: {}}\nservice-nodes: {edge-1: {port-range-end: 40200}}",
         {"unchanged network-group lab", "create network-group new", "not in file network-group office",
          "update service-node edge-1: port range end 40100 -> 40200"}},
    };
    // The live Setup is read once and shared, unchanged, by every case.
    const state::Setup live = setupOf(kLive);
    for (const Case& c : cases) {
        auto diffs = diffSetups(setupOf(c.file), live);
        // ASSERT returns from the whole test, so a case that fails here stops the cases after it.
        ASSERT_TRUE(diffs.ok()) << c.name << ": " << diffs.error().message();
        EXPECT_EQ(linesOf(*diffs), c.want) << c.name;
    }
}

// With the rule taken off ops on the live side, each rule field the file sets is a change from
// "(none)", even false, which a default might otherwise have matched.
TEST(DiffSetupsTest, AGroupWithoutARuleOnTheManagerChangesInEveryFieldTheFileSets) {
    state::Setup live = setupOf(kLive);
    (*live.userGroups)["ops"].accessControl.reset();
    auto diffs =
        diffSetups(setupOf("user-groups: {ops: {access-control: {enabled: false}}, staff: {}}"), live);
    ASSERT_TRUE(diffs.ok()) << diffs.error().message();
    EXPECT_EQ(linesOf(*diffs), (Lines{"update user-group ops: access control enabled (none) -> false",
                                      "unchanged user-group staff"}));
}

// These files read cleanly but name what kLive lacks. The expected messages show that every such
// problem across users is joined by "; " into one error, not only the first. The unprintable byte
// written as YAML "\e" comes back escaped as \x1b. A service node the Manager does not have is
// refused outright, because none is ever created.
TEST(DiffSetupsTest, RefusesWhatOnlyTheManagerCouldAnswerAndCannot) {
    struct Case {
        std::string_view file;
        std::string_view error;
    };
    const Case cases[] = {
        {"networks: {lab-net: {network-group: gone}}",
         "network 'lab-net' names network group 'gone', which the Manager does not have"},
        {"user-groups: {staff: {network-groups: [lab, gone]}}",
         "user group 'staff' names network group 'gone', which the Manager does not have"},
        {"users: {alice: {group: gone}, bob: {group: \"x\\e\"}}",
         "user 'alice' names user group 'gone', which the Manager does not have; user 'bob' names user group "
         "'x\\x1b', which the Manager does not have"},
        {"service-nodes: {edge-1: {joined-networks: [gone]}}",
         "service node 'edge-1' names network 'gone', which the Manager does not have"},
        {"service-nodes: {edge-1: {}, edge-9: {}}",
         "service node 'edge-9' is not on the Manager, and the program creates none: a node joins by itself"},
    };
    const state::Setup live = setupOf(kLive);
    for (const Case& c : cases) {
        auto diffs = diffSetups(setupOf(c.file), live);
        ASSERT_FALSE(diffs.ok()) << c.file;
        EXPECT_EQ(diffs.error().message(), c.error) << c.file;
    }
}

// A kind is fetched when the file has its section, and also when a reference leads into it. A
// user's group pulls in user groups, a network's group pulls in network groups, and a user group's
// network groups do the same. Service nodes always pull in networks, even with no joined-networks
// written. An empty group name "" is no reference and pulls in nothing. Designated initializers
// leave every flag not named false.
TEST(KindsToFetchTest, TheManagedSectionsAndWhatTheirReferencesLeadInto) {
    struct Case {
        std::string_view file;
        Kinds want;
    };
    const Case cases[] = {
        {"", {}},
        {"users: {alice: {}}", {.users = true}},
        {"users: {alice: {group: staff}}", {.userGroups = true, .users = true}},
        {"user-groups: {staff: {}}\nusers: {alice: {group: staff}}", {.userGroups = true, .users = true}},
        {"networks: {n1: {network-group: \"\"}}", {.networks = true}},
        {"networks: {n1: {network-group: lab}}", {.networkGroups = true, .networks = true}},
        {"user-groups: {staff: {network-groups: [lab]}}", {.networkGroups = true, .userGroups = true}},
        {"service-nodes: {edge-1: {}}", {.networks = true, .serviceNodes = true}},
    };
    for (const Case& c : cases) {
        const Kinds kinds = kindsToFetch(setupOf(c.file));
        // Each flag is checked on its own, so a failure names the flag that differs.
        EXPECT_EQ(kinds.networkGroups, c.want.networkGroups) << c.file;
        EXPECT_EQ(kinds.networks, c.want.networks) << c.file;
        EXPECT_EQ(kinds.userGroups, c.want.userGroups) << c.file;
        EXPECT_EQ(kinds.users, c.want.users) << c.file;
        EXPECT_EQ(kinds.serviceNodes, c.want.serviceNodes) << c.file;
    }
}

}  // namespace
}  // namespace kova::state
