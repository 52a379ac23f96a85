// The dry-run check of the user group a row names, for the bulk user
// commands: the Manager refuses a user in a group it does not have.
#pragma once

#include <optional>
#include <string>

#include "cmdutil/bulk/value_lookup.h"

namespace kova {

// The row's outcome when group does not exist, or could not be looked up;
// nullopt when it exists. groupExists is lookUpUserGroupNames, made once
// for the run so that every row looks in the same listing.
std::optional<RowOutcome> missingUserGroup(const LookupFunc& groupExists, const std::string& group);

}  // namespace kova
