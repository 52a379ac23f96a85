// kovacli network-group delete: removes one group by its ID.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmdutil/id_completion.h"
#include "cmd/network_group/network_group.h"

namespace kova {
namespace {

struct NetworkGroupDeleteFlags {
    std::string groupId;
};

util::Status runNetworkGroupDelete(App& app, const NetworkGroupDeleteFlags& flags) {
    pb::NetworkGroup::Id request;
    request.set_id(flags.groupId);
    auto deleted =
        callAuthorized(app, &ManagerClient::NetworkGroupDelete, request, "network group delete failed");
    if (!deleted.ok()) return deleted.error();
    fmt::print(app.out, "Successfully deleted Network group '{}'\n", flags.groupId);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newNetworkGroupDeleteCmd(App& app) {
    auto flags = std::make_shared<NetworkGroupDeleteFlags>();
    auto cmd = std::make_unique<cli::Command>("delete", "delete Network group",
                                              "delete existing Network group based on Network group ID");
    cmd->flags().stringVar(&flags->groupId, "id", "i", "", "Network group ID to be deleted");
    cmd->flags().markRequired("id");
    cmd->registerFlagCompletion("id", completeNetworkGroupIds(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runNetworkGroupDelete(app, *flags); };
    return cmd;
}

}  // namespace kova
