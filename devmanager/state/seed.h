// The state of a new development Manager: the administrator, a few users,
// groups, networks and service nodes, the system audit templates and a
// short audit history, so that every command has something to show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/state.h"

namespace devmanager {

// System audit templates have ids 10001 to 10015 and cannot be deleted.
inline constexpr int kFirstSystemTemplate = 10001;
inline constexpr int kLastSystemTemplate = 10015;

bool isSystemTemplateId(std::string_view id);

// adminPassword is hashed here and kept nowhere in clear.
State seedState(const std::string& adminUsername, const std::string& adminPassword, int64_t now);

}  // namespace devmanager
