// kovacli network delete: removes one network by its ID.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmdutil/id_completion.h"
#include "cmd/network/network.h"

namespace kova {
namespace {

struct NetworkDeleteFlags {
    std::string networkID;
};

util::Status runNetworkDelete(App& app, const NetworkDeleteFlags& flags) {
    pb::Network::Id request;
    request.set_id(flags.networkID);
    auto deleted = callAuthorized(app, &ManagerClient::NetworkDelete, request, "network delete failed");
    if (!deleted.ok()) return deleted.error();
    fmt::print(app.out, "Successfully deleted network '{}'\n", flags.networkID);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newNetworkDeleteCmd(App& app) {
    auto flags = std::make_shared<NetworkDeleteFlags>();
    auto cmd =
        std::make_unique<cli::Command>("delete", "delete network", "delete existing network based on its ID");
    cmd->flags().stringVar(&flags->networkID, "id", "", "", "network ID to be deleted");
    cmd->flags().markRequired("id");
    cmd->registerFlagCompletion("id", completeNetworkIds(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runNetworkDelete(app, *flags); };
    return cmd;
}

}  // namespace kova
