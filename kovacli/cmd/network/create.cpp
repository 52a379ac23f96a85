// kovacli network create: checks the flags, takes one of the Manager's
// encryption algorithms from --encryption-algo or the administrator's
// choice at a prompt, then creates the network.
#include <fmt/ostream.h>

#include <algorithm>

#include "client/call.h"
#include "cmd/network/network.h"
#include "cmd/network/shared/network_group_check.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/prompt.h"
#include "cmdutil/rules/network_rules.h"
#include "cmdutil/split.h"

namespace kova {
namespace {

// Parsed flags, shared through a shared_ptr by the pre-run check, the run callback and the flag
// parser.
struct NetworkCreateFlags {
    std::string networkName;
    std::string routedNetworks;
    std::string nameServers;
    std::string domains;
    bool obfuscation = false;
    std::string networkGroupId;
    std::string encryptionAlgo;
    bool algorithmGiven = false;  // --encryption-algo, even empty: no prompt
};

// This runs as the pre-run, before tokens are loaded or algorithms fetched. The name and serving
// ranges are always checked, domains only when given, and the network group (checked against the
// Manager) only when an ID is given.
util::Status checkCreateNetwork(App& app, const NetworkCreateFlags& flags) {
    if (auto status = checkNetworkName(flags.networkName); !status.ok()) return status;
    if (auto status = checkRanges(flags.routedNetworks, "serving network"); !status.ok()) return status;
    if (!flags.domains.empty()) {
        if (auto status = checkDomains(flags.domains); !status.ok()) return status;
    }
    if (!flags.networkGroupId.empty()) return checkNetworkGroupExists(app, flags.networkGroupId);
    return {};
}

// The offers and the question, asked again after each answer that names
// none.
std::string algorithmQuestion(const std::vector<std::string>& names) {
    // Offers are numbered from 1, each escaped and followed by a tab. For names {"A","B"} the
    // middle reads "1. A \t2. B \t".
    std::string question = "Please choose from encryption methods listed below: ";
    for (std::size_t i = 0; i < names.size(); ++i) question += formatEscaped("{}. {} \t", i + 1, names[i]);
    return question + "Enter index of encryption methods to choose from (or 'quit' to cancel): ";
}

// One reader serves every attempt, so lines typed ahead answer the later
// questions.
util::Result<std::string> chooseAlgorithm(App& app, const std::vector<std::string>& names) {
    LineReader reader(app.in);
    // askChoice yields a position within count, numbered as in the question. Quit follows
    // QuitRule::lowercasedUnicode here, not the auth dialogues' kAuthQuitRule.
    auto position = askChoice(app.out, reader,
                              {.question = algorithmQuestion(names),
                               .count = names.size(),
                               .quit = QuitRule::lowercasedUnicode,
                               .position = PositionRule::wholeNumber,
                               .cancelled = "network creation cancelled by user",
                               .retry = "not a valid index. Please try again or type 'quit' to cancel\n"});
    if (!position.ok()) return position.error();
    // Positions start at 1, so an answer of 2 picks names[1].
    return names[*position - 1];
}

// The algorithm named by --encryption-algo in the Manager's spelling, or
// the one chosen at the prompt.
util::Result<std::string> pickAlgorithm(App& app, const NetworkCreateFlags& flags,
                                        std::vector<std::string> names) {
    // Only an explicitly given flag skips the prompt; an unknown value fails with the list of
    // offered names.
    if (flags.algorithmGiven) {
        const std::string* found = findOfferedAlgorithm(flags.encryptionAlgo, names);
        if (!found) return unknownAlgorithmError(flags.encryptionAlgo, names);
        // found points into names, which is taken by value, so the string is copied into the
        // result here, before names is destroyed.
        return *found;
    }
    // Sorting happens only on the prompt path, so the numbers shown do not depend on the order in
    // which the Manager lists its offers.
    std::ranges::sort(names);  // by byte value: "SM4" before "chacha20-poly1305"
    return chooseAlgorithm(app, names);
}

util::Status runNetworkCreate(App& app, const NetworkCreateFlags& flags) {
    // Tokens are loaded once, and the same access token serves both the algorithm listing and the
    // create call. A missing session fails before any question is asked.
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    auto offered = callWithToken(app, tokens->accessToken, &ManagerClient::ManagerListEncryptionAlgorithms,
                                 pb::Empty(), "error getting encryption methods");
    if (!offered.ok()) return offered.error();
    // The repeated field is copied into a vector so it can be sorted and indexed.
    std::vector<std::string> names(offered->algorithm().begin(), offered->algorithm().end());
    // An empty offer list fails here, before the flag or the prompt is consulted.
    if (names.empty()) return util::Error("no encryption methods found! Please contact server admin");

    auto algorithm = pickAlgorithm(app, flags, std::move(names));
    if (!algorithm.ok()) return algorithm.error();
    if (auto status = checkObfuscationSupported(*algorithm, flags.obfuscation); !status.ok()) return status;

    pb::Network::CreateRequest request;
    request.set_network_name(flags.networkName);
    // Each comma-separated piece becomes one repeated entry. The serving ranges were already
    // checked in the pre-run.
    for (auto& range : splitFilterEmpty(flags.routedNetworks, ',')) request.add_routed_networks(range);
    request.set_encryption_algo(*algorithm);
    for (auto& server : splitFilterEmpty(flags.nameServers, ',')) request.add_name_servers(server);
    for (auto& domain : splitFilterEmpty(flags.domains, ',')) request.add_domains(domain);
    request.set_obfuscation(flags.obfuscation);
    // The group ID is sent even when it was not given.
    request.set_network_group_id(flags.networkGroupId);
    auto created = callWithToken(app, tokens->accessToken, &ManagerClient::NetworkCreate, request,
                                 "network creation failed");
    if (!created.ok()) return created.error();
    printEscaped(app.out, "Successfully created new network named '{}'\n", flags.networkName);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newNetworkCreateCmd(App& app) {
    auto flags = std::make_shared<NetworkCreateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "create", "Create network",
        "Create a new network by specifying a name and its serving networks.\n\t\tIn the future, encryption "
        "method can also be specified.");
    cmd->flags().stringVar(&flags->networkName, "name", "n", "",
                           "(Required) Network name for new network creation");
    cmd->flags().stringVar(&flags->routedNetworks, "serving-network", "s", "",
                           "(Required) Serving network for new network creation, separated by comma");
    cmd->flags().stringVar(&flags->nameServers, "name-servers", "", "",
                           "DNS name servers, separated by comma");
    cmd->flags().stringVar(&flags->domains, "domains", "", "", "Search domains, separated by comma");
    cmd->flags().boolVar(&flags->obfuscation, "obfuscation", "", false,
                         "Traffic obfuscation. Use '--obfuscation' or '--obfuscation=true' to enable; use "
                         "'--obfuscation=false' to disable. Default: false. Note: SM4 encryption does not "
                         "support obfuscation.");
    cmd->flags().stringVar(&flags->networkGroupId, "network-group-id", "", "",
                           "Network group ID to assign this network to");
    cmd->registerFlagCompletion("network-group-id", completeNetworkGroupIds(app));
    cmd->flags().stringVar(&flags->encryptionAlgo, "encryption-algo", "", "",
                           "Encryption algorithm, one of 'kovacli list-encryption' (any case); without it, "
                           "the command asks");
    cmd->flags().markRequired("name");
    cmd->flags().markRequired("serving-network");
    // The pre-run check runs before run, so a bad name, range, domain or group stops the command
    // before any algorithm listing or prompt.
    cmd->addPreRun(
        [&app, flags](cli::Command&, const cli::Args&) { return checkCreateNetwork(app, *flags); });
    cmd->run = [&app, flags](cli::Command& self, const cli::Args&) {
        // The parser only fills the string, so changed() is read here to tell an explicit
        // --encryption-algo, even an empty one, from an absent flag. It is stored before
        // runNetworkCreate reads the flags.
        flags->algorithmGiven = self.flags().changed("encryption-algo");
        return runNetworkCreate(app, *flags);
    };
    return cmd;
}

}  // namespace kova
