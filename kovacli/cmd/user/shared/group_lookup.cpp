/*
 * Maps a group lookup to a row outcome: a lookup failure passes through, a found group gives
 * nullopt, and a missing one gives a failed row.
 */
#include "cmd/user/shared/group_lookup.h"

#include "cmdutil/escaped_print.h"

namespace kova {

std::optional<RowOutcome> missingUserGroup(const LookupFunc& groupExists, const std::string& group) {
    const Presence presence = groupExists(group);
    if (presence.failure) return presence.failure;
    if (presence.found) return std::nullopt;
    return RowOutcome::failed(util::Error(formatEscaped("user group '{}' does not exist", group)));
}

}  // namespace kova
