// kovacli list-encryption: the algorithms networks may use.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/root/root_commands.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/json/output.h"

namespace kova {
namespace {

// Lists the Manager's algorithms as a numbered list starting at 1; for example, chacha20-poly1305
// and SM4 print as "1. chacha20-poly1305" and "2. SM4".
util::Status runListEncryption(App& app, bool json) {
    auto reply = callAuthorized(app, &ManagerClient::ManagerListEncryptionAlgorithms, pb::Empty(),
                                "failed to list encryption algorithms");
    if (!reply.ok()) return reply.error();
    if (json) return printJson(app, *reply);
    fmt::print(app.out, "\n=== Supported Encryption Algorithms ===\n\n");
    // With an empty list, the notice is printed and the loop below prints nothing.
    if (reply->algorithm().empty()) fmt::print(app.out, "No encryption algorithms available\n");
    int number = 0;
    // Names come from the Manager, so they are printed through printEscaped.
    for (const auto& name : reply->algorithm()) printEscaped(app.out, "{}. {}\n", ++number, name);
    fmt::print(app.out, "\n");
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newListEncryptionCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>(
        "list-encryption", "List supported encryption algorithms",
        "List all encryption algorithms supported by the manager for network communication");
    auto json = std::make_shared<bool>(false);
    addJsonFlag(*cmd, app, *json);
    cmd->run = [&app, json](cli::Command&, const cli::Args&) { return runListEncryption(app, *json); };
    return cmd;
}

}  // namespace kova
