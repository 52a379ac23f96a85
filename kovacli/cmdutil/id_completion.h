// Completion of flag values from the Manager: when the shell asks for the
// values of --id, --username and the like, one list call fetches what the
// Manager has (the first 1000 entries) and offers each with a description
// where one helps (the network name beside its id). Completion must never
// get in the way: without a sign-in, with the Manager down or slow, it
// offers nothing and prints nothing, and it only ever reads the token file.
//
//   cmd->registerFlagCompletion("id", completeNetworkIds(app));
#pragma once

#include "cli/command.h"
#include "client/app.h"

namespace kova {

// How many values a flag takes. A comma list completes its last item, keeps
// the items before it and does not offer those again.
enum class Values { one, commaList };

cli::CompletionFunc completeNetworkIds(App& app, Values values = Values::one);
cli::CompletionFunc completeNetworkGroupIds(App& app, Values values = Values::one);
cli::CompletionFunc completeServiceNodeIds(App& app);
cli::CompletionFunc completeAuditTemplateIds(App& app);
cli::CompletionFunc completeUserGroupNames(App& app);
// Regular users, described by their user groups.
cli::CompletionFunc completeUsernames(App& app, Values values = Values::one);
// Administrators, described by their account type.
cli::CompletionFunc completeAdminUsernames(App& app);

}  // namespace kova
