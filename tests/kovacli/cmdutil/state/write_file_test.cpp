// Writing the state file: its exact layout, the same bytes whatever order
// the setup came in, names no YAML reader takes for anything else, and a
// round trip through the reader that gives the same setup back.
#include "cmdutil/state/write_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdutil/state/read_file.h"

namespace kova::state {
namespace {

// A small setup with every field, as the Manager would give it.
state::Setup smallSetup() {
    state::Setup setup;
    // Listed as empty then lab; below they come out in that same order, because the writer sorts
    // names byte by byte.
    setup.networkGroups = {{"lab", {.id = "ng1", .mark = {}}}, {"empty", {.id = "ng2", .mark = {}}}};
    // Routed networks are given out of order and come out sorted. The empty nameServers list is
    // written as [] rather than left out.
    setup.networks = {{"lab-net",
                       {.networkGroup = "lab",
                        .routedNetworks = Names{"10.2.0.0/16", "10.1.0.0/16"},
                        .encryption = "chacha20-poly1305",
                        .nameServers = Names{},
                        .domains = Names{"lab.example.com"},
                        .obfuscation = false,
                        .id = "n1",
                        .mark = {}}}};
    // Weekdays holds one flag per day starting with Monday, so true at positions 0, 4 and 6 is
    // written as monday, friday and sunday. The times are quoted in the file, and members is not
    // written at all.
    setup.userGroups = {
        {"staff",
         {.networkGroups = Names{"lab"},
          .accessControl = AccessControl{.name = "default",
                                         .enabled = true,
                                         .weekdays = Weekdays{true, false, false, false, true, false, true},
                                         .startTime = "08:00:00",
                                         .endTime = "18:00:00",
                                         .limitType = "unlimited",
                                         .period = 1,
                                         .periodUnit = "month",
                                         .trafficLimitMB = 10240},
          .members = {"alice"},
          .mark = {}}}};
    // alice's expires is a Unix time written as a quoted UTC timestamp, and bob's 0 is written as
    // never. His empty group is written as a quoted empty string, so it reads back as a string.
    setup.users = {{"alice",
                    {.group = "staff",
                     .type = "shortTermUser",
                     .expires = 1814313600,
                     .deviceLimit = 3,
                     .enforcedMfa = false,
                     .mark = {}}},
                   {"bob",
                    {.group = "",
                     .type = "regularUser",
                     .expires = 0,
                     .deviceLimit = 1,
                     .enforcedMfa = true,
                     .mark = {}}}};
    // The address comes out quoted while the port numbers are written bare; the id, like every id
    // here, is left out of the file.
    setup.serviceNodes = {{"edge-1",
                           {.address = "203.0.113.5",
                            .portRangeStart = 40000,
                            .portRangeEnd = 40100,
                            .portAutoChange = false,
                            .joinedNetworks = Names{"lab-net"},
                            .id = "s1",
                            .mark = {}}}};
    return setup;
}

// Returns the written text. On error it records a failure with the writer's message and returns an
// empty string, so the caller's comparison fails instead of treating an error value as text.
std::string written(const state::Setup& setup) {
    auto text = writeSetup(setup);
    EXPECT_TRUE(text.ok()) << text.error().message();
    return text.ok() ? *text : "";
}

// Sections and the fields within each object come in a fixed order and names are sorted. Each
// nested level is indented two more spaces, and list items are written as dashes.
TEST(WriteStateFileTest, WritesEverySectionInItsPlace) {
    EXPECT_EQ(written(smallSetup()),
              "# The Manager's access setup, as kovacli state export writes it\n"
              "network-groups:\n"
              "  empty: {}\n"
              "  lab: {}\n"
              "networks:\n"
              "  lab-net:\n"
              "    network-group: lab\n"
              "    routed-networks:\n"
              "      - 10.1.0.0/16\n"
              "      - 10.2.0.0/16\n"
              "    encryption: chacha20-poly1305\n"
              "    name-servers: []\n"
              "    domains:\n"
              "      - lab.example.com\n"
              "    obfuscation: false\n"
              "user-groups:\n"
              "  staff:\n"
              "    network-groups:\n"
              "      - lab\n"
              "    access-control:\n"
              "      name: default\n"
              "      enabled: true\n"
              "      weekdays:\n"
              "        - monday\n"
              "        - friday\n"
              "        - sunday\n"
              "      start-time: \"08:00:00\"\n"
              "      end-time: \"18:00:00\"\n"
              "      limit-type: unlimited\n"
              "      period: 1\n"
              "      period-unit: month\n"
              "      traffic-limit-mb: 10240\n"
              "users:\n"
              "  alice:\n"
              "    group: staff\n"
              "    type: shortTermUser\n"
              "    expires: \"2027-06-30T00:00:00Z\"\n"
              "    device-limit: 3\n"
              "    enforced-mfa: false\n"
              "  bob:\n"
              "    group: \"\"\n"
              "    type: regularUser\n"
              "    expires: never\n"
              "    device-limit: 1\n"
              "    enforced-mfa: true\n"
              "service-nodes:\n"
              "  edge-1:\n"
              "    address: \"203.0.113.5\"\n"
              "    port-range-start: 40000\n"
              "    port-range-end: 40100\n"
              "    port-auto-change: false\n"
              "    joined-networks:\n"
              "      - lab-net\n");
}

// Only what is set is written: a section left out, a field not managed.
TEST(WriteStateFileTest, WritesOnlyWhatIsSet) {
    state::Setup setup;
    // Only deviceLimit is set, so alice gets that one field alone; the sections left unset are
    // missing from the output.
    setup.users = {{"alice", {.deviceLimit = 5, .mark = {}}}};
    // An engaged but empty section is not the same as an unset one: it is written as an empty map
    // {} rather than left out.
    setup.serviceNodes.emplace();
    EXPECT_EQ(written(setup),
              "# The Manager's access setup, as kovacli state export writes it\n"
              "users:\n"
              "  alice:\n"
              "    device-limit: 5\n"
              "service-nodes: {}\n");
}

// Whatever order the Manager lists objects and sets in, the file is the
// same: objects by name and sets sorted byte by byte.
TEST(WriteStateFileTest, SameBytesWhateverTheOrder) {
    state::Setup ordered = smallSetup();
    state::Setup shuffled = smallSetup();
    shuffled.networks->at("lab-net").routedNetworks = Names{"10.2.0.0/16", "10.1.0.0/16", "10.1.0.0/16"};
    shuffled.networks->at("lab-net").domains = Names{"lab.example.com"};
    // Rebuilds users by walking the ordered copy backwards, so bob is inserted before alice.
    shuffled.users.emplace();
    for (auto it = ordered.users->rbegin(); it != ordered.users->rend(); ++it) shuffled.users->insert(*it);
    EXPECT_EQ(written(shuffled), written(ordered));
    // Byte order: upper case before lower, ASCII before the rest.
    state::Setup names;
    // Sorting compares raw bytes: B (0x42) comes before a (0x61) and b (0x62), and the name whose
    // first byte is above 0x7f comes last.
    names.networkGroups = {{"b", {}}, {"\xc3\xa9", {}}, {"B", {}}, {"a", {}}};
    EXPECT_EQ(written(names),
              "# The Manager's access setup, as kovacli state export writes it\n"
              "network-groups:\n"
              "  B: {}\n"
              "  a: {}\n"
              "  b: {}\n"
              "  \xc3\xa9: {}\n");
}

// Names that YAML would read as something else are quoted, so that every
// reader, this one included, gives them back as written.
TEST(WriteStateFileTest, QuotesNamesThatWouldReadAsSomethingElse) {
    state::Setup setup;
    // These are quoted: the empty name, ~, names starting with # or -, 0755, a name holding ': ',
    // the words no and null, and a name with a trailing space. A space inside, inner double quotes
    // or non-ASCII bytes alone leave a name bare.
    setup.networkGroups = {{"two words", {}}, {"say \"hi\"", {}}, {"a: b", {}},
                           {"#hash", {}},     {"-dash", {}},      {"caf\xc3\xa9", {}},
                           {"no", {}},        {"null", {}},       {"0755", {}},
                           {"", {}},          {"~", {}},          {"trailing ", {}}};
    // Values follow the same rule, so a network-group of no is quoted; YAML 1.1 readers would
    // otherwise take it as a boolean.
    setup.networks = {{"lab-net", {.networkGroup = "no", .mark = {}}}};
    const std::string text = written(setup);
    EXPECT_EQ(text,
              "# The Manager's access setup, as kovacli state export writes it\n"
              "network-groups:\n"
              "  \"\": {}\n"
              "  \"#hash\": {}\n"
              "  \"-dash\": {}\n"
              "  \"0755\": {}\n"
              "  \"a: b\": {}\n"
              "  caf\xc3\xa9: {}\n"
              "  \"no\": {}\n"
              "  \"null\": {}\n"
              "  say \"hi\": {}\n"
              "  \"trailing \": {}\n"
              "  two words: {}\n"
              "  \"~\": {}\n"
              "networks:\n"
              "  lab-net:\n"
              "    network-group: \"no\"\n");
    // Reading the text back must give every name exactly as written, in the order the setup's own
    // map yields them.
    const FileReading read = readSetup(text);
    // On failure, shows the reader's first problem, reported against the file name state.yaml.
    ASSERT_TRUE(read.setup) << read.problems.lines("state.yaml").front();
    std::vector<std::string> names;
    for (const auto& [name, group] : *read.setup->networkGroups) names.push_back(name);
    std::vector<std::string> want;
    for (const auto& [name, group] : *setup.networkGroups) want.push_back(name);
    EXPECT_EQ(names, want);
    EXPECT_EQ(read.setup->networks->at("lab-net").networkGroup, "no");
}

TEST(WriteStateFileTest, RefusesWhatIsNotUtf8) {
    state::Setup setup;
    // The byte 0xff never occurs in UTF-8, so the writer refuses the whole setup. It names the
    // field by a dotted path of section, object name and field.
    setup.users = {{"alice", {.group = "st\xff", .mark = {}}}};
    auto text = writeSetup(setup);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().message(), "users.alice.group: not valid UTF-8");
}

// The file read back is the setup written, but for what the file does not
// hold: the Manager's ids and a group's members; and it tells where each
// object stands.
TEST(WriteStateFileTest, ReadsBackAsTheSameSetup) {
    const state::Setup setup = smallSetup();
    const FileReading read = readSetup(written(setup));
    ASSERT_TRUE(read.setup) << read.problems.lines("state.yaml").front();
    // The expected setup is the input less what the file does not hold, plus the marks the reader
    // adds.
    state::Setup want = setup;
    for (auto& [name, group] : *want.networkGroups) group.id.clear();
    want.networkGroups->at("empty").mark = {3, 3};
    want.networkGroups->at("lab").mark = {4, 3};
    want.networks->at("lab-net").id.clear();
    want.networks->at("lab-net").mark = {6, 3};
    // The reader gives the routed networks back in the sorted order they were written in, not the
    // order they were given.
    want.networks->at("lab-net").routedNetworks = Names{"10.1.0.0/16", "10.2.0.0/16"};
    want.userGroups->at("staff").members.clear();
    want.userGroups->at("staff").mark = {17, 3};
    want.users->at("alice").mark = {34, 3};
    want.users->at("bob").mark = {40, 3};
    want.serviceNodes->at("edge-1").id.clear();
    want.serviceNodes->at("edge-1").mark = {47, 3};
    EXPECT_EQ(*read.setup, want);
}

}  // namespace
}  // namespace kova::state
