// config, manager-version and list-encryption.
#include "cli_case.h"

namespace e2e {
namespace {

// Fixture for the top-level commands that read the Manager's configuration, version and encryption
// algorithms.
class InfoTest : public CliTest {};

TEST_F(InfoTest, Config) {
    runCase({.args = {"config"},
             .replies = {{"ManagerGetConfiguration",
                          fake::Reply::ok(
                              R"({"device_limit_min":1,"device_limit_max":10,"device_id":"dev-9"})")}},
             .out = "\n=== Manager Configuration ===\n\nDevice Limit Min: 1\nDevice Limit Max: 10\n"
                    "Device ID:        dev-9\n\n",
             .calls = {{authCall("ManagerGetConfiguration")}}});
    // A reply with no fields still prints every line, with zero limits and an empty device ID.
    runCase(
        {.args = {"config"},
         .replies = {{"ManagerGetConfiguration", fake::Reply::ok()}},
         .out =
             "\n=== Manager Configuration ===\n\nDevice Limit Min: 0\nDevice Limit Max: 0\nDevice ID:        \n\n"});
}

// With only current_version, Need Update prints false and Latest Version is blank, and the
// Features, Update Steps and Notices sections are left out. Steps are numbered from 1; a step's
// content goes on its own indented line, before a Command line for its bash.
TEST_F(InfoTest, ManagerVersionPrintsOnlyTheSectionsItHas) {
    runCase({.args = {"manager-version"},
             .replies = {{"ManagerGetVersion", fake::Reply::ok(R"({"current_version":"25.1"})")}},
             .out = "\n=== Manager Server Version Information ===\n\nNeed Update:     false\n"
                    "Current Version: 25.1\nLatest Version:  \n\n"});
    runCase({.args = {"manager-version"},
             .replies = {{"ManagerGetVersion", fake::Reply::ok(R"({
                 "need_update": true, "current_version": "25.1", "latest_version": "25.2",
                 "features": ["faster lists"],
                 "steps": [{"title": "Back up"}, {"title": "Upgrade", "bash": "apt upgrade kova"},
                           {"title": "Check", "content": "Look at the logs", "bash": "kova check"}],
                 "notices": ["Restart needed", "Read the notes"]})")}},
             .out = "\n=== Manager Server Version Information ===\n\nNeed Update:     true\n"
                    "Current Version: 25.1\nLatest Version:  25.2\n\n"
                    "Features:\n  - faster lists\n\n"
                    "Update Steps:\n  1. Back up\n  2. Upgrade\n     Command: apt upgrade kova\n"
                    "  3. Check\n     Look at the logs\n     Command: kova check\n\n"
                    "Notices:\n  - Restart needed\n  - Read the notes\n\n"});
}

// Algorithms are numbered from 1 in the reply's order; an empty reply prints a fixed no-algorithms
// line instead.
TEST_F(InfoTest, ListEncryption) {
    runCase({.args = {"list-encryption"},
             .replies = {{"ManagerListEncryptionAlgorithms",
                          fake::Reply::ok(R"({"algorithm":["SM4","aes-256-gcm"]})")}},
             .out = "\n=== Supported Encryption Algorithms ===\n\n1. SM4\n2. aes-256-gcm\n\n",
             .calls = {{authCall("ManagerListEncryptionAlgorithms")}}});
    runCase({.args = {"list-encryption"},
             .replies = {{"ManagerListEncryptionAlgorithms", fake::Reply::ok()}},
             .out = "\n=== Supported Encryption Algorithms ===\n\nNo encryption algorithms available\n\n"});
}

TEST_F(InfoTest, Failures) {
    // When the desc JSON holds both errorMsg and errorReason, errorReason is the text shown.
    runCase(
        {.args = {"manager-version"},
         .replies =
             {{"ManagerGetVersion",
               fake::Reply::error(
                   grpc::StatusCode::UNAUTHENTICATED,
                   R"(auth: desc = {"errorCode":401,"errorMsg":"unauthenticated","errorReason":"token expired"})")}},
         .err = "failed to get manager version: token expired"});
    // A '{}' error with no desc leaves the message after the prefix empty. With a token store of
    // '{}', the expected call is built directly, with an empty last field instead of authCall's.
    runCase({.args = {"list-encryption"},
             .replies = {{"ManagerListEncryptionAlgorithms",
                          fake::Reply::error(grpc::StatusCode::INTERNAL, "{}")}},
             .tokens = "{}",
             .err = "failed to list encryption algorithms: ",
             .calls = {{Call{"ManagerListEncryptionAlgorithms", "{}", ""}}}});
}

// With the Manager down the run exits 1 with nothing on stdout. The transport error is wrapped
// under the configuration failure text, which must begin at offset 19 of stderr, and stderr must
// hold exactly one newline.
TEST_F(InfoTest, ManagerDownGivesTheWrappedTransportError) {
    RunResult r = run({.args = {"config"}, .managerDown = true});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.find(" failed to get manager configuration: ") == 19) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
}  // namespace e2e
