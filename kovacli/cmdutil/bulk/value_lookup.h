// Whether the Manager has what a name or id names, for a dry run that
// checks each row before it would change anything. Where the Manager reads
// one thing by its name or id, each value is one such read; elsewhere the
// first value walks every page of the listing (cmdutil/paging) and the rest
// are looked up in what it brought, so a run costs one walk per kind. A
// lookup may be asked from several threads at once (rows at work together).
//
//   const LookupFunc exists = lookUpNetworkIds(app);  // afresh for each run
//   const Presence presence = exists("n1");
//   if (presence.failure) return *presence.failure;
//   if (!presence.found) ...
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/app.h"
#include "cmdutil/bulk/row_runner.h"

namespace kova {

struct Presence {
    bool found = false;
    // Set when it could not be told: the row's outcome. A failed walk stops
    // the run, since every further row would need the same listing.
    std::optional<RowOutcome> failure;
};

using LookupFunc = std::function<Presence(const std::string& value)>;

LookupFunc lookUpUsernames(App& app);         // a read of each user
LookupFunc lookUpUserGroupNames(App& app);    // the user group listing
LookupFunc lookUpNetworkIds(App& app);        // the network listing
LookupFunc lookUpNetworkGroupIds(App& app);   // the network group listing
LookupFunc lookUpServiceNodeIds(App& app);    // a read of each node
LookupFunc lookUpAuditTemplateIds(App& app);  // the template list, one call

}  // namespace kova
