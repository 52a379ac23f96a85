// kovacli auth list-login-methods: which sign-in methods the Manager offers.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmdutil/json/output.h"

namespace kova {
namespace {

// No token is loaded or passed, unlike the binding commands.
util::Status runAuthListLoginMethods(App& app, bool json) {
    auto methods =
        callBare(app, &ManagerClient::AuthListLoginMethods, pb::Empty(), "failed to list login methods");
    if (!methods.ok()) return methods.error();
    if (json) return printJson(app, *methods);
    // A fixed table of labels and flags, printed in this order.
    const std::pair<const char*, bool> rows[] = {
        {"Username and Password", methods->username_and_password()},
        {"Email and Password", methods->email_and_password()},
        {"Phone and Password", methods->phone_and_password()},
        {"Email Code", methods->email_code()},
        {"Phone Code", methods->phone_code()},
        {"WeChat", methods->wechat()},
        {"Apple Sign In", methods->apple()},
    };
    fmt::print(app.out, "Supported Login Methods:\n{}\n", std::string(22, '-'));
    for (const auto& [label, enabled] : rows) {
        // Labels are padded on the right to 25 characters. For example, "WeChat" is followed by 19
        // spaces and then ": Enabled".
        fmt::print(app.out, "{:<25}: {}\n", label, enabled ? "Enabled" : "Disabled");
    }
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthListLoginMethodsCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>(
        "list-login-methods", "List supported login methods",
        "List all supported login methods for the system.\n"
        "This includes username/password, email/password, phone/password, email code, phone code, WeChat, "
        "and Apple Sign In.\n\n"
        "Examples:\n"
        "  kovacli auth list-login-methods");
    // The bool is shared because the JSON flag binding and the run lambda must see the same value
    // after this factory returns.
    auto json = std::make_shared<bool>(false);
    addJsonFlag(*cmd, app, *json);
    cmd->run = [&app, json](cli::Command&, const cli::Args&) { return runAuthListLoginMethods(app, *json); };
    return cmd;
}

}  // namespace kova
