/*
 * Reads a state file's text into a Setup. readSetup parses the YAML, and Reader walks the
 * top-level map section by section, filling each object from its fields and checking values with
 * the shared rules. Every problem goes into one yaml::Problems instead of stopping the read. Names
 * that point into another section are collected as References and checked only after every section
 * is read, so an object may name one defined later in the file. The result is either a setup with
 * no problems or problems sorted by position with no setup.
 */
#include "cmdutil/state/read_file.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cmdutil/rules/network_rules.h"
#include "cmdutil/rules/user_rules.h"
#include "cmdutil/state/keys.h"
#include "util/when.h"

namespace kova::state {
namespace {

// The bounds passed to the YAML integer read: the whole int64 range, so only a field's own rule
// narrows it.
constexpr int64_t kSmallestInteger = std::numeric_limits<int64_t>::min();
constexpr int64_t kLargestInteger = std::numeric_limits<int64_t>::max();

// A name the file uses that one of its sections must define.
struct Reference {
    // Where the name is written, so that a missing definition is reported at that place.
    yaml::Mark mark;
    std::string path;
    std::string name;
};

// Reads the objects of one file, keeping the references to check once every
// section is read.
class Reader {
public:
    // problems_ is a reference: the Reader adds to it and the caller owns it.
    explicit Reader(yaml::Problems& problems) : problems_(problems) {}

    // A root that is not a map gives a Setup with every section nullopt, its problem recorded by
    // map. Sections are read in a fixed order, and references are checked only after all of them.
    Setup read(const yaml::Node& root) {
        Setup setup;
        auto top = root.map(problems_);
        if (!top) return setup;
        readSection(*top, key::kNetworkGroups, setup.networkGroups, nullptr, &Reader::readNetworkGroup);
        readSection(*top, key::kNetworks, setup.networks, checkNetworkName, &Reader::readNetwork);
        readSection(*top, key::kUserGroups, setup.userGroups, checkUserGroupName, &Reader::readUserGroup);
        readSection(*top, key::kUsers, setup.users, checkUsername, &Reader::readUser);
        readSection(*top, key::kServiceNodes, setup.serviceNodes, nullptr, &Reader::readServiceNode);
        top->finish(problems_);
        // A reference is checked only when the section it points into is present; otherwise any
        // name passes here.
        checkReferences(networkGroupRefs_, setup.networkGroups, "network group", key::kNetworkGroups);
        checkReferences(userGroupRefs_, setup.userGroups, "user group", key::kUserGroups);
        checkReferences(networkRefs_, setup.networks, "network", key::kNetworks);
        return setup;
    }

private:
    using NameRule = util::Status (*)(std::string_view);
    using IntegerRule = util::Status (*)(int64_t);

    // Wraps validateUsername so it fits the NameRule signature.
    static util::Status checkUsername(std::string_view name) { return validateUsername(name, "username"); }
    // An empty limit type or period unit is sent as it is, as the flags do.
    static util::Status checkLimitTypeIfAny(std::string_view type) {
        return type.empty() ? util::Status() : checkLimitType(type);
    }
    static util::Status checkPeriodUnitIfAny(std::string_view unit) {
        return unit.empty() ? util::Status() : checkPeriodUnit(unit);
    }

    // Reports a rule's refusal at node.
    void check(const yaml::Node& node, const util::Status& status) {
        if (!status.ok()) problems_.add(node.mark(), node.path(), status.error().message());
    }

    template <typename Object>
    void readSection(yaml::Node::MapReader& top, std::string_view key, Section<Object>& section,
                     NameRule nameRule, void (Reader::*readObject)(yaml::Node::MapReader&, Object&)) {
        // A missing key leaves the section nullopt, meaning unmanaged; so does a value that is not
        // a map, with a problem recorded.
        auto node = top.get(key);
        if (!node) return;
        auto objects = node->map(problems_);
        if (!objects) return;
        // An empty map still makes the section managed, with no objects in it.
        section.emplace();
        for (const auto& entry : objects->entries()) {
            // Network groups and service nodes pass no rule, so their names are not checked here.
            // A refused name is reported, but its object is still read, so its fields are checked
            // too.
            if (nameRule) {
                if (auto named = nameRule(entry.key); !named.ok()) {
                    problems_.add(entry.keyMark, entry.value.path(), named.error().message());
                }
            }
            Object object;
            object.mark = entry.keyMark;
            // A value that is not a map leaves the object with only its mark and every field
            // nullopt.
            if (auto fields = entry.value.map(problems_)) {
                (this->*readObject)(*fields, object);
                fields->finish(problems_);
            }
            section->emplace(entry.key, std::move(object));
        }
    }

    // A network group has no fields here; its mark is all it carries.
    void readNetworkGroup(yaml::Node::MapReader&, NetworkGroup&) {}

    void readNetwork(yaml::Node::MapReader& fields, Network& network) {
        // A network group of "" means none and is not noted as a reference.
        network.networkGroup = reference(fields, key::kNetworkGroup, networkGroupRefs_);
        network.routedNetworks = names(fields, key::kRoutedNetworks, [](std::string_view range) {
            return checkRange(range, "routed network");
        });
        network.encryption = string(fields, key::kEncryption, nullptr);
        network.nameServers = names(fields, key::kNameServers, nullptr);
        network.domains = names(fields, key::kDomains, checkDomain);
        if (auto obfuscation = fields.get(key::kObfuscation)) {
            network.obfuscation = obfuscation->boolean(problems_);
            // Where the file names both; else the Manager's value counts.
            if (network.encryption && network.obfuscation) {
                check(*obfuscation, checkObfuscationSupported(*network.encryption, *network.obfuscation));
            }
        }
    }

    void readUserGroup(yaml::Node::MapReader& fields, UserGroup& group) {
        group.networkGroups = names(fields, key::kNetworkGroups, nullptr, &networkGroupRefs_);
        if (auto rule = fields.get(key::kAccessControl)) {
            if (auto ruleFields = rule->map(problems_)) {
                group.accessControl = readAccessControl(*ruleFields);
                ruleFields->finish(problems_);
            }
        }
    }

    AccessControl readAccessControl(yaml::Node::MapReader& fields) {
        AccessControl rule;
        rule.name = string(fields, key::kName, nullptr);
        rule.enabled = boolean(fields, key::kEnabled);
        if (auto weekdays = fields.get(key::kWeekdays)) rule.weekdays = readWeekdays(*weekdays);
        // The nodes are kept, not just their strings, so that checkTimes can report each problem
        // at its own key.
        std::optional<yaml::Node> start = fields.get(key::kStartTime);
        std::optional<yaml::Node> end = fields.get(key::kEndTime);
        if (start) rule.startTime = start->string(problems_);
        if (end) rule.endTime = end->string(problems_);
        checkTimes(start, rule.startTime, end, rule.endTime);
        rule.limitType = string(fields, key::kLimitType, checkLimitTypeIfAny);
        rule.period = integer(fields, key::kPeriod, nullptr);
        rule.periodUnit = string(fields, key::kPeriodUnit, checkPeriodUnitIfAny);
        rule.trafficLimitMB = integer(fields, key::kTrafficLimitMB, checkTrafficLimit);
        return rule;
    }

    // One bad item makes the whole weekdays nullopt, but the loop still reads the rest so that
    // every bad day is reported. A repeated day only sets the same flag again.
    std::optional<Weekdays> readWeekdays(const yaml::Node& node) {
        auto items = node.items(problems_);
        if (!items) return std::nullopt;
        Weekdays weekdays{};
        bool read = true;
        for (const yaml::Node& item : *items) {
            auto day = item.string(problems_);
            if (!day) {
                read = false;
                continue;
            }
            if (util::Status known = checkWeekday(*day); !known.ok()) {
                check(item, known);
                read = false;
                continue;
            }
            weekdays[static_cast<std::size_t>(weekdayMap.find(*day)->second)] = true;
        }
        if (!read) return std::nullopt;
        return weekdays;
    }

    // The window's times as user-group create and update check them: a
    // time given (not empty) must read, and with both given the start must
    // not be later than the end.
    void checkTimes(const std::optional<yaml::Node>& start, const std::optional<std::string>& startTime,
                    const std::optional<yaml::Node>& end, const std::optional<std::string>& endTime) {
        // A time counts as read when it is given and is either empty (no window) or parses as a
        // clock time.
        const bool startRead = startTime && (startTime->empty() || parseClockTime(*startTime));
        const bool endRead = endTime && (endTime->empty() || parseClockTime(*endTime));
        if (startTime && !startRead) check(*start, checkStartTime(*startTime));
        if (endTime && !endRead) check(*end, checkEndTime(*endTime));
        // The order is checked only when both times read and at least one is not empty. For
        // example, start "08:00:00" with end "" is checked, while "" with "" is not; a problem is
        // reported at the start key.
        if (startRead && endRead && (!startTime->empty() || !endTime->empty())) {
            check(*start, checkClockPeriod(*startTime, *endTime));
        }
    }

    void readUser(yaml::Node::MapReader& fields, User& user) {
        user.group = reference(fields, key::kGroup, userGroupRefs_);
        user.type = string(fields, key::kType, checkUserType);
        if (auto expires = fields.get(key::kExpires)) user.expires = readExpires(*expires);
        user.deviceLimit = integer(fields, key::kDeviceLimit, checkDeviceLimit);
        user.enforcedMfa = boolean(fields, key::kEnforcedMfa);
    }

    // "never" (0), or an RFC 3339 time with its offset, as Unix seconds.
    std::optional<int64_t> readExpires(const yaml::Node& node) {
        // Only text matching this pattern reaches parseWhen, so a time without an offset or date
        // is refused with the message below.
        static const RE2 rfc3339(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)");
        auto text = node.string(problems_);
        if (!text) return std::nullopt;
        if (*text == kNeverExpires) return 0;
        std::optional<util::WhenTime> when;
        if (RE2::FullMatch(*text, rfc3339)) when = util::parseWhen(*text, {}, util::whenNow());
        if (!when) {
            problems_.add(
                node.mark(), node.path(),
                fmt::format("expected never or an RFC 3339 time such as 2027-06-30T00:00:00Z, not {}",
                            yaml::quoted(*text)));
            return std::nullopt;
        }
        // Rounds down to the whole second, so 2027-06-30T00:00:00.9Z gives the same seconds as
        // 2027-06-30T00:00:00Z.
        const int64_t seconds = std::chrono::floor<std::chrono::seconds>(*when).time_since_epoch().count();
        // Times at or before the epoch are refused so that 0 keeps meaning never in User::expires.
        if (seconds <= 0) {
            problems_.add(node.mark(), node.path(),
                          "must be later than 1970-01-01T00:00:00Z (never: no expire time)");
            return std::nullopt;
        }
        return seconds;
    }

    void readServiceNode(yaml::Node::MapReader& fields, ServiceNode& node) {
        node.address = string(fields, key::kAddress, nullptr);
        node.portRangeStart = port(fields, key::kPortRangeStart);
        node.portRangeEnd = port(fields, key::kPortRangeEnd);
        node.portAutoChange = boolean(fields, key::kPortAutoChange);
        node.joinedNetworks = names(fields, key::kJoinedNetworks, nullptr, &networkRefs_);
    }

    std::optional<uint64_t> port(yaml::Node::MapReader& fields, std::string_view key) {
        auto node = fields.get(key);
        if (!node) return std::nullopt;
        // The lower bound of 0 lets the cast to uint64_t keep the value unchanged; the range of a
        // valid port is not checked here.
        auto value = node->integer(problems_, 0, kLargestInteger);
        if (!value) return std::nullopt;
        return static_cast<uint64_t>(*value);
    }

    std::optional<bool> boolean(yaml::Node::MapReader& fields, std::string_view key) {
        auto node = fields.get(key);
        if (!node) return std::nullopt;
        return node->boolean(problems_);
    }

    // The whole number at key, checked by rule when there is one.
    std::optional<int64_t> integer(yaml::Node::MapReader& fields, std::string_view key, IntegerRule rule) {
        auto node = fields.get(key);
        if (!node) return std::nullopt;
        auto value = node->integer(problems_, kSmallestInteger, kLargestInteger);
        // The rule runs only on a value that read as an integer, and a refused value is still
        // returned, with its problem recorded.
        if (value && rule) check(*node, rule(*value));
        return value;
    }

    // The string at key, checked by rule when there is one.
    std::optional<std::string> string(yaml::Node::MapReader& fields, std::string_view key, NameRule rule) {
        auto node = fields.get(key);
        if (!node) return std::nullopt;
        auto value = node->string(problems_);
        if (value && rule) check(*node, rule(*value));
        return value;
    }

    // The name at key, noted among references unless empty (none).
    std::optional<std::string> reference(yaml::Node::MapReader& fields, std::string_view key,
                                         std::vector<Reference>& references) {
        auto node = fields.get(key);
        if (!node) return std::nullopt;
        auto name = node->string(problems_);
        // An empty name is returned as "" so the field is set to none, but it is not noted as a
        // reference.
        if (name && !name->empty()) references.push_back({node->mark(), node->path(), *name});
        return name;
    }

    // The set of names at key, each checked by rule, each noted as a
    // reference when references is given.
    std::optional<Names> names(yaml::Node::MapReader& fields, std::string_view key, NameRule rule,
                               std::vector<Reference>* references = nullptr) {
        auto node = fields.get(key);
        if (!node) return std::nullopt;
        auto items = node->items(problems_);
        if (!items) return std::nullopt;
        Names names;
        bool read = true;
        for (const yaml::Node& item : *items) {
            auto name = item.string(problems_);
            if (!name) {
                read = false;
                continue;
            }
            // A name its rule refuses is still kept and noted as a reference; only an item that is
            // not a string makes the whole set nullopt.
            if (rule) check(item, rule(*name));
            if (references) references->push_back({item.mark(), item.path(), *name});
            names.push_back(std::move(*name));
        }
        if (!read) return std::nullopt;
        // Sorts and removes repeats: ["b", "a", "b"] becomes ["a", "b"].
        return sortedNames(std::move(names));
    }

    template <typename Object>
    void checkReferences(const std::vector<Reference>& references, const Section<Object>& section,
                         std::string_view kind, std::string_view sectionKey) {
        if (!section) return;
        // Each missing name is reported at every place it is written, not once per name.
        for (const Reference& reference : references) {
            if (section->contains(reference.name)) continue;
            problems_.add(reference.mark, reference.path,
                          fmt::format("{} {} is not in {}", kind, yaml::quoted(reference.name), sectionKey));
        }
    }

    yaml::Problems& problems_;
    std::vector<Reference> networkGroupRefs_;
    std::vector<Reference> userGroupRefs_;
    std::vector<Reference> networkRefs_;
};

// The problems in the file's order, by line and column.
yaml::Problems inFileOrder(const yaml::Problems& problems) {
    std::vector<yaml::Problem> list = problems.list();
    // The sort is stable, so problems at the same line and column keep the order in which they
    // were found.
    std::ranges::stable_sort(list, [](const yaml::Problem& a, const yaml::Problem& b) {
        return std::pair(a.mark.line, a.mark.column) < std::pair(b.mark.line, b.mark.column);
    });
    yaml::Problems sorted;
    for (yaml::Problem& problem : list)
        sorted.add(problem.mark, std::move(problem.path), std::move(problem.message));
    return sorted;
}

}  // namespace

FileReading readSetup(std::string_view text) {
    yaml::Problems problems;
    std::optional<Setup> setup;
    // If parsing fails, setup stays nullopt and no section is read.
    if (auto document = yaml::parse(text, problems)) setup = Reader(problems).read(document->root());
    // Any problem drops the setup entirely, so callers never get a partly read one.
    if (!problems.empty()) return {.setup = std::nullopt, .problems = inFileOrder(problems)};
    return {.setup = std::move(setup), .problems = {}};
}

}  // namespace kova::state
