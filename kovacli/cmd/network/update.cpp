// kovacli network update: changes the fields whose flags were given and
// leaves the others alone. The network is not read first, so the request
// carries only the given fields.
#include <fmt/ostream.h>

#include <algorithm>
#include <initializer_list>

#include "client/call.h"
#include "cmd/network/network.h"
#include "cmd/network/shared/network_group_check.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/rules/network_rules.h"
#include "cmdutil/split.h"

namespace kova {
namespace {

// What an empty --routed-network or --encryption-algo stands for.
constexpr const char* kDefaultRoutedNetwork = "10.0.0.0/8";
constexpr const char* kDefaultEncryption = "chacha20-poly1305";

// Storage that the flag set writes into, each field bound by address in newNetworkUpdateCmd.
// Whether a flag was given is asked of the FlagSet, not read from these values, so an empty string
// here may mean either absent or given empty.
struct NetworkUpdateFlags {
    std::string NetworkID;
    std::string NetworkName;
    std::string routedNetworks;
    std::string nameServers;
    std::string domains;
    bool obfuscation = false;
    std::string encryptionAlgo;
    std::string networkGroupId;
};

// Every update names both the algorithm and the obfuscation switch, since
// SM4 cannot obfuscate and the two are judged together.
util::Status checkGivenFields(const cli::FlagSet& given) {
    // Only these seven field flags count, so the required --id on its own is not a change.
    const bool any = std::ranges::any_of(
        std::initializer_list<const char*>{"name", "routed-network", "name-servers", "domains", "obfuscation",
                                           "encryption-algo", "network-group-id"},
        [&](const char* name) { return given.changed(name); });
    if (!any) return util::Error("at least one field must be specified for update");
    const bool algorithm = given.changed("encryption-algo");
    const bool obfuscation = given.changed("obfuscation");
    if (algorithm && !obfuscation) {
        return util::Error(
            "when modifying encryption algorithm, obfuscation parameter must also be provided (use "
            "--obfuscation to enable or don't specify to disable)");
    }
    if (obfuscation && !algorithm) {
        return util::Error(
            "when modifying obfuscation, encryption algorithm must also be provided (use --encryption-algo "
            "<algorithm>)");
    }
    if (!obfuscation) {
        return util::Error(
            "--obfuscation must be explicitly specified (true or false). Example: --obfuscation=true or "
            "--obfuscation=false");
    }
    return {};
}

// The algorithm must be one the Manager offers. When the Manager cannot
// say which it offers, the Manager itself judges the update instead.
util::Status checkAlgorithmOffered(App& app, const std::string& algorithm) {
    // The token is loaded here rather than through callAuthorized. A failure to load it ends the
    // command, while a failed listing call below does not.
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    auto offered = callWithToken(app, tokens->accessToken, &ManagerClient::ManagerListEncryptionAlgorithms,
                                 pb::Empty(), "");
    // A failed call and an empty list both let the value through unchecked, leaving the decision
    // to the Manager's update call.
    if (!offered.ok() || offered->algorithm().empty()) return {};
    const std::vector<std::string> names(offered->algorithm().begin(), offered->algorithm().end());
    // Matching ignores case, so "SM4" passes when the Manager lists "sm4"; the match found is not
    // used further.
    if (findOfferedAlgorithm(algorithm, names)) return {};
    return unknownAlgorithmError(algorithm, names);
}

// Runs as the pre-run step, so the update call is made only when every check passes. The
// flag-presence checks come first, and the two Manager lookups run only when their flag holds a
// value.
util::Status checkUpdateNetwork(App& app, const NetworkUpdateFlags& flags, const cli::FlagSet& given) {
    if (auto status = checkGivenFields(given); !status.ok()) return status;
    if (!flags.encryptionAlgo.empty()) {
        if (auto status = checkAlgorithmOffered(app, flags.encryptionAlgo); !status.ok()) return status;
    }
    if (auto status = checkObfuscationSupported(flags.encryptionAlgo, flags.obfuscation); !status.ok()) {
        return status;
    }
    // The name rule applies only when --name was given, since an absent name is not sent.
    if (given.changed("name")) {
        if (auto status = checkNetworkName(flags.NetworkName); !status.ok()) return status;
    }
    // The range and domain checks receive the raw strings whether or not their flags were given.
    if (auto status = checkRanges(flags.routedNetworks, "routed network"); !status.ok()) return status;
    if (!flags.networkGroupId.empty()) {
        if (auto status = checkNetworkGroupExists(app, flags.networkGroupId); !status.ok()) return status;
    }
    return checkDomains(flags.domains);
}

// Serves any repeated string field of the request, appending each item of the comma list in the
// order typed.
template <typename Field>
void setRepeated(Field* field, const std::string& list) {
    for (auto& item : splitFilterEmpty(list, ',')) field->Add(std::move(item));
}

// Every field but the ID is set only when its flag was given, so an untyped flag leaves its field
// unset in the request. The ID is always set, from the required --id.
pb::Network::UpdateRequest updateRequest(const NetworkUpdateFlags& flags, const cli::FlagSet& given) {
    pb::Network::UpdateRequest request;
    request.set_network_id(flags.NetworkID);
    if (given.changed("name")) request.set_network_name(flags.NetworkName);
    if (given.changed("routed-network")) {
        if (flags.routedNetworks.empty()) {
            request.add_routed_networks(kDefaultRoutedNetwork);
        } else {
            setRepeated(request.mutable_routed_networks(), flags.routedNetworks);
        }
    }
    if (given.changed("name-servers")) setRepeated(request.mutable_name_servers(), flags.nameServers);
    if (given.changed("domains")) setRepeated(request.mutable_domains(), flags.domains);
    if (given.changed("obfuscation")) request.set_obfuscation(flags.obfuscation);
    if (given.changed("encryption-algo")) {
        // Sent as typed, not in the Manager's spelling of the name.
        request.set_encryption_algo(flags.encryptionAlgo.empty() ? kDefaultEncryption : flags.encryptionAlgo);
    }
    if (given.changed("network-group-id")) request.set_network_group_id(flags.networkGroupId);
    return request;
}

// The request is built from the same flags the pre-run step checked. The reply is tested only for
// success, and its contents are not shown.
util::Status runNetworkUpdate(App& app, const NetworkUpdateFlags& flags, const cli::FlagSet& given) {
    auto updated = callAuthorized(app, &ManagerClient::NetworkUpdate, updateRequest(flags, given),
                                  "failed to update network");
    if (!updated.ok()) return updated.error();
    fmt::print(app.out, "Network updated successfully.\n");
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newNetworkUpdateCmd(App& app) {
    // Shared by the flag bindings and both lambdas, so the bound fields live as long as the
    // command keeps its callbacks. app is captured by reference and must outlive the command.
    auto flags = std::make_shared<NetworkUpdateFlags>();
    auto cmd = std::make_unique<cli::Command>("update", "Update network name based on network ID");
    cmd->flags().stringVar(&flags->NetworkID, "id", "", "", "(Required) Network ID");
    cmd->registerFlagCompletion("id", completeNetworkIds(app));
    cmd->flags().stringVar(&flags->NetworkName, "name", "n", "", "(Optional) New network name");
    cmd->flags().stringVar(&flags->routedNetworks, "routed-network", "r", "",
                           "(Optional) New routed networks, separated by comma (default: 10.0.0.0/8)");
    cmd->flags().stringVar(&flags->nameServers, "name-servers", "", "",
                           "(Optional) DNS name servers, separated by comma");
    cmd->flags().stringVar(&flags->domains, "domains", "", "",
                           "(Optional) Search domains, separated by comma");
    cmd->flags().boolVar(&flags->obfuscation, "obfuscation", "", false,
                         "Traffic obfuscation. Use '--obfuscation' or '--obfuscation=true' to enable; use "
                         "'--obfuscation=false' to disable. Default: false.");
    cmd->flags().stringVar(&flags->encryptionAlgo, "encryption-algo", "", "",
                           "(Optional) Encryption algorithm (e.g., chacha20-poly1305, SM4)");
    cmd->flags().stringVar(&flags->networkGroupId, "network-group-id", "", "",
                           "(Optional) Network group ID to assign this network to");
    cmd->registerFlagCompletion("network-group-id", completeNetworkGroupIds(app));
    // Only --id is required; which of the other flags must appear is enforced by checkGivenFields
    // in the pre-run step.
    cmd->flags().markRequired("id");
    cmd->addPreRun([&app, flags](cli::Command& c, const cli::Args&) {
        return checkUpdateNetwork(app, *flags, c.flags());
    });
    cmd->run = [&app, flags](cli::Command& c, const cli::Args&) {
        return runNetworkUpdate(app, *flags, c.flags());
    };
    return cmd;
}

}  // namespace kova
