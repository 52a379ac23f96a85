// kovacli auth list-phone-countries: the countries the Manager can reach by SMS.
#include <fmt/ostream.h>

#include "client/call.h"
#include "cmd/auth/auth.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/json/output.h"

namespace kova {
namespace {

// No token is loaded or passed before the call.
util::Status runAuthListPhoneCountries(App& app, bool json) {
    auto countries =
        callBare(app, &ManagerClient::AuthListPhoneCountries, pb::Empty(), "failed to list phone countries");
    if (!countries.ok()) return countries.error();
    if (json) return printJson(app, *countries);
    // An empty list prints a message instead of a bare header. JSON output goes out before this
    // check, so it prints even an empty list.
    if (countries->items().empty()) {
        fmt::print(app.out, "No phone countries available.\n");
        return {};
    }
    fmt::print(app.out, "Supported Phone Countries:\n{}\n", std::string(24, '-'));
    for (const auto& country : countries->items()) {
        // Every field is passed through printEscaped. The English name comes first and the Chinese
        // name follows in parentheses.
        printEscaped(app.out, "Code: {} | Phone: {} | {} ({})\n", country.region_iso_code(),
                     country.phone_code(), country.name_en(), country.name_cn());
    }
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newAuthListPhoneCountriesCmd(App& app) {
    auto cmd = std::make_unique<cli::Command>(
        "list-phone-countries", "List supported phone countries",
        "List all supported phone countries for SMS login and phone binding.\n"
        "The list includes country codes, phone codes, and country names in both Chinese and English.\n\n"
        "Examples:\n"
        "  kovacli auth list-phone-countries");
    auto json = std::make_shared<bool>(false);
    // The bool is shared between the JSON flag binding and the run lambda.
    addJsonFlag(*cmd, app, *json);
    cmd->run = [&app, json](cli::Command&, const cli::Args&) {
        return runAuthListPhoneCountries(app, *json);
    };
    return cmd;
}

}  // namespace kova
