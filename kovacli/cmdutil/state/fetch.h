// The live setup: what the Manager has now, as a Setup (model.h), read with
// every page of each kind asked for.
#pragma once

#include <cstdint>

#include "client/app.h"
#include "cmdutil/state/model.h"
#include "util/error.h"

namespace kova::state {

// The kinds to fetch: a section each.
struct Kinds {
    bool networkGroups = false;
    bool networks = false;
    bool userGroups = false;
    bool users = false;
    bool serviceNodes = false;
};

inline constexpr Kinds kEveryKind{
    .networkGroups = true, .networks = true, .userGroups = true, .users = true, .serviceNodes = true};

// The sections kinds names, each object with every field set, its id, and
// for user groups their members; one walk over every page of each kind (and
// of the networks for the service nodes, which the Manager lists with
// network ids), pageSize items a page, through the stored access token; the
// walk's progress on standard error where that is a terminal. A failed call
// ends it in the list command's words ("failed to get network list: ...").
// Refused, as what no state file can say: two network groups, networks or
// service nodes of one name (naming both ids), a user group or user listed
// twice, a user group with more than one access-control rule, a user in
// more than one user group, and a service node joined to a network the
// Manager does not list. A service node that has not reported its settings
// yet has no name and is left out.
util::Result<Setup> fetchSetup(App& app, const Kinds& kinds, uint64_t pageSize);

}  // namespace kova::state
