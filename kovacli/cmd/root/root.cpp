/*
 * Builds the command tree with each group's leaves supplied through a callback rather than built
 * here. Each of the nine groups gets addCommandsLater with a lambda that calls its add…Commands on
 * the parent it is handed. The three Manager commands are built immediately and attached to the
 * root after the groups. Every callback captures app by reference, so app must outlive the root.
 */
#include "cmd/root/root.h"

#include "cmd/audit/audit.h"
#include "cmd/auth/auth.h"
#include "cmd/device/device.h"
#include "cmd/network/network.h"
#include "cmd/network_group/network_group.h"
#include "cmd/root/root_commands.h"
#include "cmd/service_node/service_node.h"
#include "cmd/state/state.h"
#include "cmd/user/user.h"
#include "cmd/user_group/user_group.h"

namespace kova {
namespace {

// A command with only its name and two help texts, serving as a container for a group's leaves.
std::unique_ptr<cli::Command> group(const char* use, const char* shortText, const char* longText) {
    return std::make_unique<cli::Command>(use, shortText, longText);
}

}  // namespace

std::unique_ptr<cli::Command> newRootCmd(App& app) {
    auto root = group("kovacli", "User management CLI",
                      "A CLI application for managing users, authentication, and related operations.");
    // The version command is built eagerly and becomes the root's first child.
    root->addCommand(newVersionCmd(app));

    auto& user = root->addCommand(
        group("user", "Manage users",
              "Commands for managing regular users including listing, deleting and batch creating"));
    // The lambda fills the parent it receives, not the captured reference, and captures only app.
    user.addCommandsLater([&app](cli::Command& parent) { addUserCommands(parent, app); });

    auto& auth = root->addCommand(group(
        "auth", "Manage authentication",
        "Commands for authentication related operations including login, logout, bind/unbind email, etc"));
    auth.addCommandsLater([&app](cli::Command& parent) { addAuthCommands(parent, app); });

    auto& device = root->addCommand(
        group("device", "Manage devices", "Commands for managing devices, including unbind, rename, list"));
    device.addCommandsLater([&app](cli::Command& parent) { addDeviceCommands(parent, app); });

    auto& userGroup = root->addCommand(
        group("user-group", "Manage user groups",
              "Commands for managing user groups including creating, deleting, listing and updating groups"));
    userGroup.addCommandsLater([&app](cli::Command& parent) { addUserGroupCommands(parent, app); });

    auto& network = root->addCommand(
        group("network", "Manage networks",
              "Commands for managing networks, including creating, deleting, listing and add/remove server"));
    network.addCommandsLater([&app](cli::Command& parent) { addNetworkCommands(parent, app); });

    auto& networkGroup = root->addCommand(group(
        "network-group", "Manage network groups",
        "Commands for managing network groups, including creating, deleting ,listing, updating and add/remove network"));
    networkGroup.addCommandsLater([&app](cli::Command& parent) { addNetworkGroupCommands(parent, app); });

    auto& serviceNode = root->addCommand(group(
        "service-node", "Manage service nodes",
        "Commands for managing service nodes, including creating, deleting ,listing, updating and turn on/off"));
    serviceNode.addCommandsLater([&app](cli::Command& parent) { addServiceNodeCommands(parent, app); });

    auto& audit =
        root->addCommand(group("audit", "Manage log audit",
                               "Commands for managing log audit, including overview and event/user/..."));
    audit.addCommandsLater([&app](cli::Command& parent) { addAuditCommands(parent, app); });

    // The state group's help lists the kinds of objects it covers; its commands come from
    // addStateCommands like the other groups.
    auto& state = root->addCommand(group(
        "state", "Manage the access setup as code",
        "Commands for keeping the Manager's access setup (network groups, networks, user groups, users and "
        "service nodes) as one YAML file: export and validate"));
    state.addCommandsLater([&app](cli::Command& parent) { addStateCommands(parent, app); });

    // These three commands, list-encryption, config and manager-version, are added directly to the
    // root rather than under a group.
    root->addCommand(newListEncryptionCmd(app));
    root->addCommand(newConfigCmd(app));
    root->addCommand(newManagerVersionCmd(app));
    return root;
}

}  // namespace kova
