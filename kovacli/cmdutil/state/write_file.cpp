/*
 * Turns a Setup into the YAML text of a state file through one yaml::Writer. writeSetup writes the
 * header comment, then hands each section to writeSection in a fixed order. writeSection skips a
 * section the setup leaves out and opens one map per object. The object's writer then emits only
 * the fields that are set, and writeNames and writeField both skip unset optionals. Every beginMap
 * is closed by a matching end, so nested maps such as access-control stay inside their object.
 */
#include "cmdutil/state/write_file.h"

#include <fmt/chrono.h>

#include <array>
#include <ctime>

#include "cmdutil/state/keys.h"

namespace kova::state {
namespace {

constexpr std::string_view kHeader = "The Manager's access setup, as kovacli state export writes it";

// Unset means the key is left out entirely; a set but empty list is still written.
void writeNames(yaml::Writer& out, std::string_view key, const std::optional<Names>& names) {
    if (names) out.list(key, sortedNames(*names));
}

template <typename Value>
void writeField(yaml::Writer& out, std::string_view key, const std::optional<Value>& value) {
    if (value) out.field(key, *value);
}

// The key order here is the file's fixed field order; reordering these calls changes every
// exported file.
void writeNetwork(yaml::Writer& out, const Network& network) {
    writeField(out, key::kNetworkGroup, network.networkGroup);
    writeNames(out, key::kRoutedNetworks, network.routedNetworks);
    writeField(out, key::kEncryption, network.encryption);
    writeNames(out, key::kNameServers, network.nameServers);
    writeNames(out, key::kDomains, network.domains);
    writeField(out, key::kObfuscation, network.obfuscation);
}

// Opens a nested map under the access-control key; the end() at the bottom closes it, and every
// field inside is optional like the others.
void writeAccessControl(yaml::Writer& out, const AccessControl& rule) {
    out.beginMap(key::kAccessControl);
    writeField(out, key::kName, rule.name);
    writeField(out, key::kEnabled, rule.enabled);
    // Weekdays are a set of day flags, so they go through weekdayNames to become a list of day
    // names.
    if (rule.weekdays) out.list(key::kWeekdays, weekdayNames(*rule.weekdays));
    writeField(out, key::kStartTime, rule.startTime);
    writeField(out, key::kEndTime, rule.endTime);
    writeField(out, key::kLimitType, rule.limitType);
    writeField(out, key::kPeriod, rule.period);
    writeField(out, key::kPeriodUnit, rule.periodUnit);
    writeField(out, key::kTrafficLimitMB, rule.trafficLimitMB);
    out.end();
}

void writeUserGroup(yaml::Writer& out, const UserGroup& group) {
    writeNames(out, key::kNetworkGroups, group.networkGroups);
    if (group.accessControl) writeAccessControl(out, *group.accessControl);
}

void writeUser(yaml::Writer& out, const User& user) {
    writeField(out, key::kGroup, user.group);
    writeField(out, key::kType, user.type);
    // The stored expire time is seconds since the epoch, so it is written as text through
    // expiresText rather than as a number.
    if (user.expires) out.field(key::kExpires, expiresText(*user.expires));
    writeField(out, key::kDeviceLimit, user.deviceLimit);
    writeField(out, key::kEnforcedMfa, user.enforcedMfa);
}

void writeServiceNode(yaml::Writer& out, const ServiceNode& node) {
    writeField(out, key::kAddress, node.address);
    writeField(out, key::kPortRangeStart, node.portRangeStart);
    writeField(out, key::kPortRangeEnd, node.portRangeEnd);
    writeField(out, key::kPortAutoChange, node.portAutoChange);
    writeNames(out, key::kJoinedNetworks, node.joinedNetworks);
}

// A section, its objects in the map's order: by name, byte by byte.
template <typename Object, typename WriteObject>
void writeSection(yaml::Writer& out, std::string_view key, const Section<Object>& section,
                  WriteObject writeObject) {
    // A section the setup does not have writes no key at all, which differs from an empty section.
    if (!section) return;
    out.beginMap(key);
    for (const auto& [name, object] : *section) {
        // Each object is a map keyed by its name; an object with no fields set, like every network
        // group, comes out as an empty map.
        out.beginMap(name);
        writeObject(out, object);
        out.end();
    }
    out.end();
}

}  // namespace

// Inverts weekdayMap into a table indexed by day position, then walks the flags in index order, so
// the output follows the positions weekdayMap assigns; unset days are skipped.
Names weekdayNames(const Weekdays& weekdays) {
    std::array<std::string, 7> names;
    for (const auto& [name, position] : weekdayMap) names[static_cast<std::size_t>(position)] = name;
    Names set;
    for (std::size_t day = 0; day < weekdays.size(); ++day) {
        if (weekdays[day]) set.push_back(names[day]);
    }
    return set;
}

std::string expiresText(int64_t expires) {
    // Zero is the "never expires" value; any other value is read as seconds since the epoch.
    if (expires == 0) return std::string(kNeverExpires);
    // Formatted in UTC with a literal Z, so the text does not depend on the local zone; for
    // example 1 gives "1970-01-01T00:00:01Z".
    return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(static_cast<std::time_t>(expires)));
}

util::Result<std::string> writeSetup(const Setup& setup) {
    yaml::Writer out;
    out.comment(kHeader);
    // Network groups carry no fields, so only their names are written.
    writeSection(out, key::kNetworkGroups, setup.networkGroups, [](yaml::Writer&, const NetworkGroup&) {});
    writeSection(out, key::kNetworks, setup.networks, writeNetwork);
    writeSection(out, key::kUserGroups, setup.userGroups, writeUserGroup);
    writeSection(out, key::kUsers, setup.users, writeUser);
    writeSection(out, key::kServiceNodes, setup.serviceNodes, writeServiceNode);
    // The writer's text() supplies the Result returned here.
    return out.text();
}

}  // namespace kova::state
