// kovacli network-group delete: removes one group by its ID.
#include "cmd/network_group/network_group.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

std::unique_ptr<cli::Command> newNetworkGroupDeleteCmd(App& app) {
    return newOneValueCmd(
        app,
        {.use = "delete",
         .shortText = "delete Network group",
         .longText = "delete existing Network group based on Network group ID",
         .flag = {"id", "i", "Network group ID to be deleted"},
         .failure = "network group delete failed",
         .success = "Successfully deleted Network group '{}'\n"},
        &ManagerClient::NetworkGroupDelete,
        [](pb::NetworkGroup::Id& request, const std::string& value) { request.set_id(value); },
        completeNetworkGroupIds(app));
}

}  // namespace kova
