// Every command that works on the administrator's session, run without a
// token file: each asks for a sign-in and calls nothing. The arguments pass
// every check made before the tokens are read.
#include "cli_case.h"

namespace e2e {
namespace {

// SignedInTest adds nothing to CliTest; it only gives this test its own name.
class SignedInTest : public CliTest {};

TEST_F(SignedInTest, EveryAuthorisedCommandNeedsATokenFile) {
    const std::vector<std::string> commands[] = {
        {"audit", "create-template", "--name", "ab"},
        {"audit", "delete-template", "--id", "t1"},
        {"audit", "event-distribution"},
        {"audit", "event-num"},
        {"audit", "event-trend"},
        // With a template id the template lookup is the first call.
        {"audit", "export-log", "-i", "T1"},
        {"audit", "log", "-i", "T1"},
        {"audit", "risk-level-distribution"},
        {"audit", "templates"},
        {"audit", "time-trend"},
        {"audit", "top-user"},
        {"audit", "update-template", "--id", "t1"},
        {"audit", "user-distribution"},
        {"auth", "bind-email", "-u", "bob", "-e", "b@example.com"},
        {"auth", "bind-phone", "-u", "bob", "--country-code", "86", "--phone-number", "1"},
        {"auth", "bind-totp", "-u", "bob"},
        {"auth", "logout"},
        {"auth", "mfa-disable", "-u", "bob"},
        {"auth", "mfa-enable", "-u", "bob"},
        {"auth", "modify-password", "-o", "old", "-n", "New#pass1"},
        {"auth", "refresh-token"},
        {"auth", "totp-qrcode", "-u", "bob"},
        {"auth", "unbind-email", "-u", "bob"},
        {"auth", "unbind-phone", "-u", "bob"},
        {"auth", "unbind-totp", "-u", "bob"},
        {"config"},
        {"device", "list", "-u", "alice"},
        {"device", "rename", "-u", "alice", "-d", "d-9", "-n", "laptop"},
        {"device", "unbind", "-u", "alice", "-d", "d-9"},
        {"list-encryption"},
        {"manager-version"},
        {"network", "create", "-n", "ab", "-s", "10.0.0.0/8"},
        {"network", "delete", "--id", "n1"},
        {"network", "list"},
        {"network", "update", "--id", "X", "--obfuscation=false", "--encryption-algo", ""},
        {"network-group", "create", "-g", "lab"},
        {"network-group", "delete", "--id", "g1"},
        {"network-group", "list"},
        {"network-group", "update", "--id", "g1", "-n", "n1"},
        {"service-node", "clear-error", "--id", "sn1"},
        {"service-node", "delete", "--id", "sn1"},
        {"service-node", "error-info", "--id", "sn1"},
        {"service-node", "info", "--id", "sn1"},
        {"service-node", "list"},
        {"service-node", "toggle", "--id", "sn1", "--status", "on"},
        {"service-node", "update", "--id", "sn1", "-n", "ab", "-a", "10.0.0.1", "-j", "n1", "--port-start",
         "1000", "--port-end", "2000"},
        {"service-node", "version", "--id", "sn1"},
        {"user", "admin-info"},
        {"user", "admin-list"},
        {"user", "create", "-u", "alice", "-p", "Passw0rd!"},
        {"user", "create-access-control", "-u", "alice"},
        {"user", "create-batch", "-u", "bob", "--count", "2"},
        {"user", "delete", "-u", "alice"},
        {"user", "info", "-u", "alice"},
        {"user", "list"},
        {"user", "reset-pwd", "-u", "alice", "-n", "New#pass1"},
        {"user-group", "create", "-g", "staff"},
        {"user-group", "delete", "-n", "staff"},
        {"user-group", "list"},
        {"user-group", "update", "-g", "staff"},
    };
    // PrintToString puts the whole argument list in the trace, so a failure names its row.
    for (const auto& args : commands) {
        SCOPED_TRACE(testing::PrintToString(args));
        // With no token file, each command must print the sign-in message and send nothing to the
        // Manager.
        runCase({.args = args,
                 .tokens = std::nullopt,
                 .err = "please login to your admin account first",
                 .calls = std::vector<Call>{}});
    }
}

}  // namespace
}  // namespace e2e
