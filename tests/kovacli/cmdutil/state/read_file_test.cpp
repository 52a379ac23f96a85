// Reading the state file: what it refuses, each refusal's line, column,
// path and message, every one of them in one run; and what it reads.
#include "cmdutil/state/read_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kova::state {
namespace {

using Lines = std::vector<std::string>;

// Problems come back as "state.yaml:line:column: path: message". The expectation also checks that
// a setup is given exactly when there are no problems.
Lines problemsOf(const std::string& text) {
    const FileReading reading = readSetup(text);
    EXPECT_EQ(reading.setup.has_value(), reading.problems.empty()) << text;
    return reading.problems.lines("state.yaml");
}

// Comparing with an empty Lines, not calling empty(), prints every unexpected problem on failure.
Setup setupOf(const std::string& text) {
    FileReading reading = readSetup(text);
    EXPECT_EQ(reading.problems.lines("state.yaml"), Lines{}) << text;
    return reading.setup.value_or(Setup{});
}

// want lists every problem line the text should give, in order; name labels the case in failure
// output.
struct Case {
    std::string name;
    std::string text;
    Lines want;
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(problemsOf(c.text), c.want) << c.name;
}

// Each case is a valid YAML file the reader refuses. Booleans must be lowercase true or false, so
// yes, on and True fail. A number may not start with 0 or be quoted. A repeated key at any level
// is reported with the place of the first. An unknown key lists the known keys; a network group
// takes none, so no list follows. An anchor and an alias are each reported where they stand.
TEST(ReadStateFileTest, RefusesWhatYamlWouldReadOtherwise) {
    expectCases({
        {"a YAML 1.1 boolean",
         "networks:\n  lab-net:\n    obfuscation: yes\n",
         {"state.yaml:3:18: networks.lab-net.obfuscation: expected true or false, not \"yes\""}},
        {"on for true",
         "users:\n  alice: {enforced-mfa: on}\n",
         {"state.yaml:2:25: users.alice.enforced-mfa: expected true or false, not \"on\""}},
        {"a capital",
         "user-groups:\n  staff:\n    access-control: {enabled: True}\n",
         {"state.yaml:3:31: user-groups.staff.access-control.enabled: expected true or false, not \"True\""}},
        {"an octal number",
         "users:\n  alice: {device-limit: 010}\n",
         {"state.yaml:2:25: users.alice.device-limit: expected a whole number without a leading 0, not \"010\""}},
        {"a quoted number",
         "users:\n  alice: {device-limit: \"3\"}\n",
         {"state.yaml:2:25: users.alice.device-limit: expected a whole number, not a quoted string"}},
        {"a repeated object",
         "network-groups:\n  lab: {}\n  lab: {}\n",
         {"state.yaml:3:3: network-groups: repeated key \"lab\" (first at line 2, column 3)"}},
        {"a repeated section",
         "users: {}\nusers: {}\n",
         {"state.yaml:2:1: repeated key \"users\" (first at line 1, column 1)"}},
        {"a repeated field",
         "users:\n  alice:\n    device-limit: 3\n    device-limit: 4\n",
         {"state.yaml:4:5: users.alice: repeated key \"device-limit\" (first at line 3, column 5)"}},
        {"an unknown section",
         "user: {}\n",
         {"state.yaml:1:1: unknown key \"user\" (known: network-groups, networks, user-groups, users, "
          "service-nodes)"}},
        {"a password, which the file never holds",
         "users:\n  alice: {password: x}\n",
         {"state.yaml:2:11: users.alice: unknown key \"password\" (known: group, type, expires, device-limit, "
          "enforced-mfa)"}},
        {"an unknown field of the rule",
         "user-groups:\n  staff:\n    access-control: {days: [monday]}\n",
         {"state.yaml:3:22: user-groups.staff.access-control: unknown key \"days\" (known: name, enabled, "
          "weekdays, start-time, end-time, limit-type, period, period-unit, traffic-limit-mb)"}},
        {"a network group with fields",
         "network-groups:\n  lab: {networks: [a]}\n",
         {"state.yaml:2:9: network-groups.lab: unknown key \"networks\""}},
        {"a string for a set",
         "networks:\n  lab-net: {domains: a.example.com}\n",
         {"state.yaml:2:22: networks.lab-net.domains: expected a list, not \"a.example.com\""}},
        {"a list for a section",
         "users: [alice]\n",
         {"state.yaml:1:8: users: expected a mapping, not a list"}},
        {"a value for an object",
         "users:\n  alice: 3\n",
         {"state.yaml:2:10: users.alice: expected a mapping, not \"3\""}},
        {"nothing for a string",
         "users:\n  alice: {group: }\n",
         {"state.yaml:2:11: users.alice.group: expected a string, not an empty value"}},
        {"a list as the document", "- users\n", {"state.yaml:1:1: expected a mapping, not a list"}},
        {"an anchor",
         "network-groups:\n  lab: &a {}\n  office: *a\n",
         {"state.yaml:2:8: network-groups.lab: anchors (&name) are not allowed",
          "state.yaml:3:11: network-groups.office: aliases (*name) are not allowed"}},
    });
}

TEST(ReadStateFileTest, ChecksValuesByTheRulesOfTheSingleCommands) {
    // 8796093022208 is 2^43; at 2^20 bytes per MB that is 2^63, one past the int64 maximum, so the
    // largest limit accepted is 2^43 − 1. An expire time must be "never" or a full RFC 3339 time.
    // The epoch is refused because it reads the same as never. Ports must be between 0 and the
    // int64 maximum.
    expectCases({
        {"a network's name",
         "networks:\n  n: {}\n  \"my net\": {}\n",
         {"state.yaml:2:3: networks.n: network name must be 2-16 characters, got 1 characters",
          "state.yaml:3:3: networks.\"my net\": network name contains invalid characters. Only Chinese, letters, "
          "numbers, !, @, $, _, -, . are allowed"}},
        {"a routed network",
         "networks:\n  lab-net:\n    routed-networks: [10.0.0.0/8, 10.1.0.0]\n",
         {"state.yaml:3:35: networks.lab-net.routed-networks[1]: routed network '10.1.0.0' must be in CIDR "
          "format (e.g., 10.0.0.0/8 or 0.0.0.0/0)"}},
        {"a domain",
         "networks:\n  lab-net:\n    domains: [lab]\n",
         {"state.yaml:3:15: networks.lab-net.domains[0]: invalid domain name 'lab': must contain at least one "
          "dot (e.g., 'example.com')"}},
        {"SM4 with obfuscation, in any case",
         "networks:\n  lab-net: {encryption: sm4, obfuscation: true}\n",
         {"state.yaml:2:43: networks.lab-net.obfuscation: SM4 encryption algorithm does not support "
          "obfuscation. Please choose a different encryption method or disable obfuscation"}},
        {"a username",
         "users:\n  a: {}\n  \"al ice\": {}\n",
         {"state.yaml:2:3: users.a: username must be 2-16 characters, got 1 characters",
          "state.yaml:3:3: users.\"al ice\": username contains invalid characters. Only letters, numbers, and "
          "special characters (!, @, $, _, ., -) are allowed"}},
        {"a device limit",
         "users:\n  alice: {device-limit: 100}\n  bob: {device-limit: 0}\n",
         {"state.yaml:2:25: users.alice.device-limit: device limit must be between 1 and 99",
          "state.yaml:3:23: users.bob.device-limit: device limit must be between 1 and 99"}},
        {"a user type",
         "users:\n  alice: {type: networkAdmin}\n",
         {"state.yaml:2:17: users.alice.type: invalid user type. Must be one of: regularUser, shortTermUser"}},
        {"a user group's name",
         "user-groups:\n  s: {}\n",
         {"state.yaml:2:3: user-groups.s: invalid user group name. Please check again and group name should "
          "be between 2 and 16 characters"}},
        {"weekdays, as written",
         "user-groups:\n  staff:\n    access-control: {weekdays: [monday, Friday, thurday]}\n",
         {"state.yaml:3:41: user-groups.staff.access-control.weekdays[1]: invalid weekday 'Friday'. Must be "
          "one of: 'monday', 'tuesday', 'wednesday', 'thurday', 'friday', 'saturday', 'sunday'",
          "state.yaml:3:49: user-groups.staff.access-control.weekdays[2]: invalid weekday 'thurday'. Must be "
          "one of: 'monday', 'tuesday', 'wednesday', 'thurday', 'friday', 'saturday', 'sunday'"}},
        {"a limit type and a period unit",
         "user-groups:\n  staff:\n    access-control:\n      limit-type: Metered\n      period-unit: week\n",
         {"state.yaml:4:19: user-groups.staff.access-control.limit-type: invalid limit type 'Metered'. Must be "
          "one of: 'unlimited', 'quota-based', 'metered'",
          "state.yaml:5:20: user-groups.staff.access-control.period-unit: invalid period unit 'week'. Must be "
          "one of: 'day', 'month', 'year'"}},
        {"clock times that do not read",
         "user-groups:\n  staff:\n    access-control: {start-time: \"08:00\", end-time: \"24:00:00\"}\n",
         {"state.yaml:3:34: user-groups.staff.access-control.start-time: invalid clock period start time "
          "format. Please use HH:MM:SS (00:00:00-23:59:59)",
          "state.yaml:3:53: user-groups.staff.access-control.end-time: invalid clock period end time format. "
          "Please use HH:MM:SS (00:00:00-23:59:59)"}},
        {"a start after the end",
         "user-groups:\n  staff:\n    access-control: {start-time: \"18:00:00\", end-time: \"09:00:00\"}\n",
         {"state.yaml:3:34: user-groups.staff.access-control.start-time: invalid start/end time format. Start "
          "time cannot be later than end time"}},
        {"an end without a start, as the flags have it",
         "user-groups:\n  staff:\n    access-control: {start-time: \"\", end-time: \"09:00:00\"}\n",
         {"state.yaml:3:34: user-groups.staff.access-control.start-time: invalid clock period start time "
          "format. Please use HH:MM:SS (00:00:00-23:59:59)"}},
        {"a negative traffic limit",
         "user-groups:\n  staff:\n    access-control: {traffic-limit-mb: -1}\n",
         {"state.yaml:3:40: user-groups.staff.access-control.traffic-limit-mb: invalid traffic limit. Must be "
          "a positive integer"}},
        {"a traffic limit whose bytes overflow",
         "user-groups:\n  staff:\n    access-control: {traffic-limit-mb: 8796093022208}\n",
         {"state.yaml:3:40: user-groups.staff.access-control.traffic-limit-mb: invalid traffic limit. Must be "
          "at most 8796093022207 MB"}},
        {"an expire time in another form",
         "users:\n  alice: {expires: 2027-06-30}\n  bob: {expires: \"2027-06-30 08:00\"}\n"
         "  carol: {expires: 90d}\n",
         {"state.yaml:2:20: users.alice.expires: expected never or an RFC 3339 time such as "
          "2027-06-30T00:00:00Z, not \"2027-06-30\"",
          "state.yaml:3:18: users.bob.expires: expected never or an RFC 3339 time such as "
          "2027-06-30T00:00:00Z, not \"2027-06-30 08:00\"",
          "state.yaml:4:20: users.carol.expires: expected never or an RFC 3339 time such as "
          "2027-06-30T00:00:00Z, not \"90d\""}},
        {"the epoch, which would read as never",
         "users:\n  alice: {expires: 1970-01-01T00:00:00Z}\n",
         {"state.yaml:2:20: users.alice.expires: must be later than 1970-01-01T00:00:00Z (never: no expire "
          "time)"}},
        {"a port below 0",
         "service-nodes:\n  edge-1: {port-range-start: -1}\n",
         {"state.yaml:2:30: service-nodes.edge-1.port-range-start: must be between 0 and 9223372036854775807"}},
    });
}

// A reference is checked only against a section the file has, and an empty name "" is none, not a
// reference. In the first case each undefined name is reported at its own value, with a list index
// where it sits in a list.
TEST(ReadStateFileTest, NamesMustBeDefinedWhereTheFileManagesTheirKind) {
    expectCases({
        {"every reference undefined",
         "network-groups:\n  lab: {}\nnetworks:\n  lab-net: {network-group: labs}\n"
         "user-groups:\n  staff: {network-groups: [lab, office]}\n"
         "users:\n  alice: {group: stuff}\n"
         "service-nodes:\n  edge-1: {joined-networks: [lab-net, lab-nett]}\n",
         {"state.yaml:4:28: networks.lab-net.network-group: network group \"labs\" is not in network-groups",
          "state.yaml:6:33: user-groups.staff.network-groups[1]: network group \"office\" is not in "
          "network-groups",
          "state.yaml:8:18: users.alice.group: user group \"stuff\" is not in user-groups",
          "state.yaml:10:39: service-nodes.edge-1.joined-networks[1]: network \"lab-nett\" is not in networks"}},
        // A kind the file leaves out is the Manager's to answer for.
        {"sections left out",
         "networks:\n  lab-net: {network-group: labs}\nusers:\n  alice: {group: stuff}\n",
         {}},
        {"an empty name is none",
         "network-groups: {}\nnetworks:\n  lab-net: {network-group: \"\"}\nuser-groups: {}\n"
         "users:\n  alice: {group: \"\"}\n",
         {}},
    });
}

// Every problem comes in one run, in the file's order, the repeated key
// among them (found before the values are read).
TEST(ReadStateFileTest, ReportsEveryProblemInTheFilesOrder) {
    EXPECT_EQ(
        problemsOf("networks:\n"
                   "  n: {obfuscation: no}\n"
                   "users:\n"
                   "  alice:\n"
                   "    device-limit: 0x10\n"
                   "    group: staff\n"
                   "  alice: {}\n"
                   "user-groups:\n"
                   "  staff: {network-groups: [lab]}\n"
                   "network-groups: {}\n"
                   "extra: 1\n"),
        (Lines{
            "state.yaml:2:3: networks.n: network name must be 2-16 characters, got 1 characters",
            "state.yaml:2:20: networks.n.obfuscation: expected true or false, not \"no\"",
            "state.yaml:5:19: users.alice.device-limit: expected a whole number, not \"0x10\"",
            "state.yaml:7:3: users: repeated key \"alice\" (first at line 4, column 3)",
            "state.yaml:9:28: user-groups.staff.network-groups[0]: network group \"lab\" is not in "
            "network-groups",
            "state.yaml:11:1: unknown key \"extra\" (known: network-groups, networks, user-groups, users, "
            "service-nodes)",
        }));
}

// Reading normalizes some values. Sets are sorted and deduplicated, so 10.2, 10.1, 10.1 becomes
// 10.1, 10.2. Weekdays become Monday-first flags whatever their written order. Expire times become
// Unix seconds in UTC: 02:00+02:00 is 00:00Z, and ".75" is dropped, leaving 978307200. "never"
// becomes 0. A bare "lab:" is a network group with no fields.
TEST(ReadStateFileTest, ReadsEverySectionAndField) {
    const state::Setup setup = setupOf(
        "network-groups:\n"
        "  lab:\n"
        "networks:\n"
        "  lab-net:\n"
        "    network-group: lab\n"
        "    routed-networks: [10.2.0.0/16, 10.1.0.0/16, 10.1.0.0/16]\n"
        "    encryption: chacha20-poly1305\n"
        "    name-servers: []\n"
        "    domains: [lab.example.com]\n"
        "    obfuscation: false\n"
        "user-groups:\n"
        "  staff:\n"
        "    network-groups: [lab]\n"
        "    access-control:\n"
        "      name: default\n"
        "      enabled: true\n"
        "      weekdays: [friday, monday]\n"
        "      start-time: \"08:00:00\"\n"
        "      end-time: \"18:00:00\"\n"
        "      limit-type: quota-based\n"
        "      period: 2\n"
        "      period-unit: day\n"
        "      traffic-limit-mb: 10240\n"
        "users:\n"
        "  alice:\n"
        "    group: staff\n"
        "    type: shortTermUser\n"
        "    expires: 2027-06-30T02:00:00+02:00\n"
        "    device-limit: 3\n"
        "    enforced-mfa: true\n"
        "  bob:\n"
        "    expires: never\n"
        "  carol: {expires: 2001-01-01T00:00:00.75Z}\n"
        "service-nodes:\n"
        "  edge-1:\n"
        "    address: 203.0.113.5\n"
        "    port-range-start: 40000\n"
        "    port-range-end: 40100\n"
        "    port-auto-change: false\n"
        "    joined-networks: [lab-net]\n");
    state::Setup want;
    want.networkGroups = {{"lab", {.id = "", .mark = {2, 3}}}};
    want.networks = {{"lab-net",
                      {.networkGroup = "lab",
                       .routedNetworks = Names{"10.1.0.0/16", "10.2.0.0/16"},
                       .encryption = "chacha20-poly1305",
                       .nameServers = Names{},
                       .domains = Names{"lab.example.com"},
                       .obfuscation = false,
                       .id = "",
                       .mark = {4, 3}}}};
    // Clock times stay as text. members stays empty, since the file does not list members.
    want.userGroups = {
        {"staff",
         {.networkGroups = Names{"lab"},
          .accessControl = AccessControl{.name = "default",
                                         .enabled = true,
                                         .weekdays = Weekdays{true, false, false, false, true, false, false},
                                         .startTime = "08:00:00",
                                         .endTime = "18:00:00",
                                         .limitType = "quota-based",
                                         .period = 2,
                                         .periodUnit = "day",
                                         .trafficLimitMB = 10240},
          .members = {},
          .mark = {12, 3}}}};
    // bob sets only expires, and "never" reads as 0; every other field stays unset.
    want.users = {{"alice",
                   {.group = "staff",
                    .type = "shortTermUser",
                    .expires = 1814313600,  // 2027-06-30T00:00:00Z
                    .deviceLimit = 3,
                    .enforcedMfa = true,
                    .mark = {25, 3}}},
                  {"bob", {.expires = 0, .mark = {31, 3}}},
                  {"carol", {.expires = 978307200, .mark = {33, 3}}}};
    want.serviceNodes = {{"edge-1",
                          {.address = "203.0.113.5",
                           .portRangeStart = 40000,
                           .portRangeEnd = 40100,
                           .portAutoChange = false,
                           .joinedNetworks = Names{"lab-net"},
                           .id = "",
                           .mark = {35, 3}}}};
    // One equality check covers every section, field and mark.
    EXPECT_EQ(setup, want);
}

// A field left out is not managed, and neither is a section: neither is
// set. An empty file manages nothing.
TEST(ReadStateFileTest, LeavesOutWhatTheFileDoesNotMention) {
    // Only the users section and alice's device limit are set; every other section stays unset.
    const state::Setup setup = setupOf("users:\n  alice: {device-limit: 5}\n");
    EXPECT_FALSE(setup.networkGroups || setup.networks || setup.userGroups || setup.serviceNodes);
    ASSERT_TRUE(setup.users);
    EXPECT_EQ(setup.users->at("alice"), (User{.deviceLimit = 5, .mark = {2, 3}}));
    // An empty file and a file with only a comment both give a default Setup, which manages
    // nothing.
    EXPECT_EQ(setupOf(""), state::Setup{});
    EXPECT_EQ(setupOf("# nothing managed\n"), state::Setup{});
    // An empty section is managed, and holds nothing.
    EXPECT_EQ(setupOf("users:\n").users, (std::map<std::string, User>{}));
}

}  // namespace
}  // namespace kova::state
