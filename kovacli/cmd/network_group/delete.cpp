// kovacli network-group delete: removes one group by its ID.
#include "cmd/network_group/network_group.h"
#include "cmdutil/bulk/value_lookup.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

// Builds delete from the shared one-value command. The spec supplies its texts and the --id/-i
// flag, and the setter copies a value into the id of a NetworkGroup::Id request sent through
// NetworkGroupDelete. Group ID completion and lookUpNetworkGroupIds are passed along.
std::unique_ptr<cli::Command> newNetworkGroupDeleteCmd(App& app) {
    return newDeleteCmd(
        app,
        {.use = "delete",
         .shortText = "delete Network group",
         .longText = "delete existing Network group based on Network group ID",
         .flag = {"id", "i", "Network group ID to be deleted"},
         .failure = "network group delete failed",
         .thing = "Network group '{}'",
         .one = "network group",
         .many = "network groups"},
        &ManagerClient::NetworkGroupDelete,
        [](pb::NetworkGroup::Id& request, const std::string& value) { request.set_id(value); },
        completeNetworkGroupIds(app), lookUpNetworkGroupIds);
}

}  // namespace kova
