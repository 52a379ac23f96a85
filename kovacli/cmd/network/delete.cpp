// kovacli network delete: removes one network by its ID.
#include "cmd/network/network.h"
#include "cmdutil/bulk/value_lookup.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

// Built with newDeleteCmd instead of newOneValueCmd. It also receives lookUpNetworkIds and the
// nouns "network"/"networks", and the .thing text has one {} slot. A value is written into
// pb::Network::Id for NetworkDelete. --id has no short form.
std::unique_ptr<cli::Command> newNetworkDeleteCmd(App& app) {
    return newDeleteCmd(
        app,
        {.use = "delete",
         .shortText = "delete network",
         .longText = "delete existing network based on its ID",
         .flag = {"id", "", "network ID to be deleted"},
         .failure = "network delete failed",
         .thing = "network '{}'",
         .one = "network",
         .many = "networks"},
        &ManagerClient::NetworkDelete,
        [](pb::Network::Id& request, const std::string& value) { request.set_id(value); },
        completeNetworkIds(app), lookUpNetworkIds);
}

}  // namespace kova
