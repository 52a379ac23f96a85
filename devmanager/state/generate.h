// A setup of a given size, added to the seeded state by --generate, so that
// benchmarks and tests start with many users, groups and networks instead
// of creating them call by call. It follows from the counts and the start
// time alone: the same counts give the same names, links and settings.
// Each kind's names start with ones that a reader may take for something
// else (YAML words and numbers, leading signs, Han characters and, in user
// group names, spaces, quotes, colons and more), as far as the kind's rule
// allows them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/state.h"

namespace devmanager {

struct GenerateSizes {
    int users = 0;
    int userGroups = 0;
    int networks = 0;
    int networkGroups = 0;
};

// The kinds of --generate as it names them, with the most of each: every
// network gets a /24 of its own from 10.64.0.0 on.
struct GeneratedKind {
    std::string_view name;
    int GenerateSizes::*count;
    int most;
};
inline constexpr std::array<GeneratedKind, 4> kGeneratedKinds{{
    {"users", &GenerateSizes::users, 100000},
    {"user-groups", &GenerateSizes::userGroups, 10000},
    {"networks", &GenerateSizes::networks, 40000},
    {"network-groups", &GenerateSizes::networkGroups, 10000},
}};

// The password of every generated user. They share one salted hash of it,
// so that thousands of users cost one hashing at start.
inline constexpr std::string_view kGeneratedPassword = "Generated!pass1";

// Adds the objects sizes asks for to state, made now minus 40 days. Generated
// networks join the generated network groups, user groups are granted them
// and users join the user groups; a kind not generated is taken from what
// state has. Names state already has are skipped.
void generateSetup(State& state, const GenerateSizes& sizes, int64_t now);

// "10000 users, 500 user-groups", the kinds sizes asks for.
std::string describe(const GenerateSizes& sizes);

}  // namespace devmanager
