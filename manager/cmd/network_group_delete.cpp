// kovacli network-group delete: removes one group by its ID.
#include <fmt/ostream.h>

#include "manager/cmd/call.h"
#include "manager/cmd/id_completion.h"
#include "manager/cmd/network_group_commands.h"

namespace kova {
namespace {

struct deleteNetworkGroupFlags {
    std::string groupId;
};

util::Status rundeleteNetworkGroup(App& app, const deleteNetworkGroupFlags& flags) {
    pb::NetworkGroup::Id request;
    // The ID is passed through as typed. A failed call returns its error without printing.
    request.set_id(flags.groupId);
    auto deleted =
        callAuthorized(app, &ManagerClient::NetworkGroupDelete, request, "network group delete failed");
    if (!deleted.ok()) return deleted.error();
    // The echoed ID is the flag value, not one read from the reply.
    fmt::print(app.out, "Successfully deleted Network group '{}'\n", flags.groupId);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newDeleteNetworkGroupCmd(App& app) {
    // The flags live in a shared_ptr because the run lambda, which outlives this factory, reads
    // them.
    auto flags = std::make_shared<deleteNetworkGroupFlags>();
    auto cmd = std::make_unique<cli::Command>("delete", "delete Network group",
                                              "delete existing Network group based on Network group ID");
    // Passing "i" gives --id the short form -i. markRequired then rejects a run without it.
    cmd->flags().stringVar(&flags->groupId, "id", "i", "", "Network group ID to be deleted");
    cmd->flags().markRequired("id");
    // Completion for --id comes from completeNetworkGroupIds for this App.
    cmd->registerFlagCompletion("id", completeNetworkGroupIds(app));
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return rundeleteNetworkGroup(app, *flags); };
    return cmd;
}

}  // namespace kova
