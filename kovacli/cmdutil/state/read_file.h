// The state file read strictly (lib/yaml): its text as a Setup (model.h),
// or every problem found in it, each with its line, column and key path.
#pragma once

#include <optional>
#include <string_view>

#include "cmdutil/state/model.h"
#include "yaml/strict.h"

namespace kova::state {

// What reading a state file came to: the setup, when problems is empty.
struct FileReading {
    std::optional<Setup> setup;
    yaml::Problems problems;  // in the file's order
};

// Reads the file's text: one YAML document, a mapping of the sections
// network-groups, networks, user-groups, users and service-nodes, every one
// optional (write_file.h shows the layout). Besides YAML's own strictness
// (unknown and repeated keys, wrong types, yes/no for booleans...), every
// value meets the rule the single commands apply to it, with their message
// (a network's name, address ranges and domains, SM4 without obfuscation,
// usernames, device limits, user types, user-group names and the
// access-control rule's words, times and limit), and every name a section of
// the file would define must be defined there: a network's network group, a
// user group's network groups, a user's group, a service node's networks.
// A reference into a section the file leaves out is left for the Manager to
// answer. An expire time is "never" or an RFC 3339 time with its offset
// ("2027-06-30T00:00:00Z"), past or not: only sending it makes it late.
FileReading readSetup(std::string_view text);

}  // namespace kova::state
