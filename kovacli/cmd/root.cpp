/*
 * Builds the command tree eagerly. The root gets the version command first, then eight named
 * groups, each filled immediately by its add…Commands function through the reference that
 * addCommand returns. The Manager info commands are added straight onto the root last. Every
 * builder receives app by reference, so app must outlive the tree.
 */
#include "cmd/root.h"

#include "cmd/audit/audit.h"
#include "cmd/auth/auth.h"
#include "cmd/device/device.h"
#include "cmd/info/info.h"
#include "cmd/network/network.h"
#include "cmd/network_group/network_group.h"
#include "cmd/service_node/service_node.h"
#include "cmd/user/user.h"
#include "cmd/user_group/user_group.h"

namespace kova {
namespace {

// A command with only its name and two help texts, used as a container for a group's leaves.
std::unique_ptr<cli::Command> group(const char* use, const char* shortText, const char* longText) {
    return std::make_unique<cli::Command>(use, shortText, longText);
}

}  // namespace

std::unique_ptr<cli::Command> newRootCmd(App& app) {
    auto root = group("kovacli", "User management CLI",
                      "A CLI application for managing users, authentication, and related operations.");
    // Added before any group, so it is the root's first child.
    root->addCommand(newVersionCmd(app));

    auto& user = root->addCommand(group(
        "user", "Manage users",
        "Commands for managing regular users including listing, deleting and batch creating"));
    addUserCommands(user, app);

    auto& auth = root->addCommand(group(
        "auth", "Manage authentication",
        "Commands for authentication related operations including login, logout, bind/unbind email, etc"));
    addAuthCommands(auth, app);

    auto& device = root->addCommand(
        group("device", "Manage devices", "Commands for managing devices, including unbind, rename, list"));
    addDeviceCommands(device, app);

    auto& userGroup = root->addCommand(group(
        "user-group", "Manage user groups",
        "Commands for managing user groups including creating, deleting, listing and updating groups"));
    addUserGroupCommands(userGroup, app);

    auto& network = root->addCommand(group(
        "network", "Manage networks",
        "Commands for managing networks, including creating, deleting, listing and add/remove server"));
    addNetworkCommands(network, app);

    auto& networkGroup = root->addCommand(group(
        "network-group", "Manage network groups",
        "Commands for managing network groups, including creating, deleting ,listing, updating and add/remove network"));
    addNetworkGroupCommands(networkGroup, app);

    auto& serviceNode = root->addCommand(group(
        "service-node", "Manage service nodes",
        "Commands for managing service nodes, including creating, deleting ,listing, updating and turn on/off"));
    addServiceNodeCommands(serviceNode, app);

    auto& audit = root->addCommand(group(
        "audit", "Manage log audit", "Commands for managing log audit, including overview and event/user/..."));
    addAuditCommands(audit, app);

    // Unlike the groups, these commands are attached to the root itself.
    addManagerInfoCommands(*root, app);
    return root;
}

}  // namespace kova
