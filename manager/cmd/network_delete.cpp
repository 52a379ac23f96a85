// kovacli network delete: removes one network by its ID.
#include <fmt/ostream.h>

#include "manager/cmd/call.h"
#include "manager/cmd/id_completion.h"
#include "manager/cmd/network_commands.h"

namespace kova {
namespace {

struct deleteNetworkFlags {
    std::string networkID;
};

util::Status runDeleteNetwork(App& app, const deleteNetworkFlags& flags) {
    pb::Network::Id request;
    // The ID is sent unchecked, and the Manager decides whether it exists. On failure the call's
    // error is returned and nothing is printed.
    request.set_id(flags.networkID);
    auto deleted = callAuthorized(app, &ManagerClient::NetworkDelete, request, "network delete failed");
    if (!deleted.ok()) return deleted.error();
    fmt::print(app.out, "Successfully deleted network '{}'\n", flags.networkID);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newDeleteNetworkCmd(App& app) {
    auto flags = std::make_shared<deleteNetworkFlags>();
    auto cmd =
        std::make_unique<cli::Command>("delete", "delete network", "delete existing network based on its ID");
    // Unlike network-group delete, this gives no one-letter alias. markRequired makes the parser
    // reject a run without --id.
    cmd->flags().stringVar(&flags->networkID, "id", "", "", "network ID to be deleted");
    cmd->flags().markRequired("id");
    // Tab completion offers network IDs from completeNetworkIds for this App.
    cmd->registerFlagCompletion("id", completeNetworkIds(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runDeleteNetwork(app, *flags); };
    return cmd;
}

}  // namespace kova
