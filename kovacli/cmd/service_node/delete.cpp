// kovacli service-node delete: removes one node by its ID.
#include "cmd/service_node/service_node.h"
#include "cmdutil/bulk/value_lookup.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/one_value_cmd.h"

namespace kova {

// Uses the shared newDeleteCmd. The options give the help texts, the --id flag and the wording for
// one or many nodes. ServiceNodeDelete is the call, and the lambda writes a given value into the
// request's id. The last two arguments supply ID completion and lookUpServiceNodeIds.
std::unique_ptr<cli::Command> newServiceNodeDeleteCmd(App& app) {
    return newDeleteCmd(
        app,
        {.use = "delete",
         .shortText = "Delete service node",
         .longText = "Delete a service node by specifying its ID",
         .flag = {"id", "", "(Required) Service node ID to be deleted"},
         .failure = "service node deletion failed",
         .thing = "service node '{}'",
         .one = "service node",
         .many = "service nodes"},
        &ManagerClient::ServiceNodeDelete,
        [](pb::ServiceNode::Id& request, const std::string& value) { request.set_id(value); },
        completeServiceNodeIds(app), lookUpServiceNodeIds);
}

}  // namespace kova
