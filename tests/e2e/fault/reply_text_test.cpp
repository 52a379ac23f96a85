// Odd bytes in the Manager's texts: control characters (valid UTF-8) are
// shown as visible escapes and stay valid JSON in the files the program
// writes; text that is not UTF-8 cannot arrive in a reply, whose decoding
// refuses it, and is shown as received in an error status. A token that
// gRPC cannot carry in metadata fails the call that would send it.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_case.h"
#include "manager/web-manager/api.pb.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
namespace pb = manager::v25::web_manager;

class FaultReplyTextTest : public CliTest {};

// Every ASCII control character, DEL, the line separators and a terminal
// escape: all valid UTF-8.
std::string controlText() {
    std::string text = "ctl";
    for (char c = 1; c < 0x20; ++c) text += c;
    return text + "\x7f\xe2\x80\xa8\xe2\x80\xa9\x1b[31mred";
}
const std::string kControl = controlText();
// kControl as shown on one line, and as shown in the error line, which keeps
// its tabs and line feeds.
const std::string kControlLine = R"(ctl\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10)"
                                 R"(\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f)"
                                 R"(\u2028\u2029\x1b[31mred)";
const std::string kControlBlock = R"(ctl\x01\x02\x03\x04\x05\x06\x07\x08)"
                                  "\t\n"
                                  R"(\x0b\x0c\x0d\x0e\x0f\x10)"
                                  R"(\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f)"
                                  R"(\u2028\u2029\x1b[31mred)";
const std::string kNotUtf8 = "bad\xff\xfe\xc3(";

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<fs::path> batchFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("user_batch_", 0) == 0) files.push_back(entry.path());
    }
    return files;
}

// The reply of login and of create-batch with the given text in every string.
std::string loginReply(const std::string& text) {
    pb::Auth::LoginResult reply;
    reply.mutable_token()->set_access_token("acc" + text);
    reply.mutable_token()->set_refresh_token("ref" + text);
    return reply.SerializeAsString();
}
std::string batchReply(const std::string& text) {
    pb::User::CreateResult reply;
    auto* user = reply.add_users();
    user->set_username("u" + text);
    user->set_password("p" + text);
    return reply.SerializeAsString();
}

TEST_F(FaultReplyTextTest, ControlCharactersAreShownEscaped) {
    pb::Network::List networks;
    networks.set_total(1);
    networks.add_networks()->set_name(kControl);
    RunResult r = run({.args = {"network", "list"},
                       .replies = {{"NetworkList", fake::Reply::wire(networks.SerializeAsString())}}});
    // Tabs and line feeds are escaped too: the name stays in its one cell.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(kControlLine), std::string::npos) << r.out;

    pb::Audit::Log::List logs;
    logs.set_total(1);
    auto* entry = logs.add_logs();
    entry->set_overview(kControl);
    entry->set_detail(kControl);
    entry->set_log_time(kControl);
    r = run({.args = {"audit", "log"},
             .replies = {{"AuditListLogs", fake::Reply::wire(logs.SerializeAsString())}}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string lines =
        "OVERVIEW: " + kControlLine + "\nDETAIL: " + kControlLine + "\nLOG TIME: " + kControlLine + "\n";
    EXPECT_NE(r.out.find(lines), std::string::npos) << r.out;
}

TEST_F(FaultReplyTextTest, ErrorTextsAreShownEscapedOrAsReceived) {
    // The error line keeps tabs and line feeds; bytes that are not UTF-8 go as they are.
    const std::pair<std::string, std::string> texts[] = {{kControl, kControlBlock}, {kNotUtf8, kNotUtf8}};
    for (const auto& [text, shown] : texts) {
        runCase(
            {.args = {"config"},
             .replies = {{"ManagerGetConfiguration", fake::Reply::error(grpc::StatusCode::INTERNAL, text)}},
             .err = "failed to get manager configuration: " + shown});
    }
}

TEST_F(FaultReplyTextTest, SavedTokensStayValidJson) {
    runCase({.args = {"auth", "login", "-u", "kovaadmin", "-p", "K#tmo2Rq"},
             .replies = {{"AuthLoginWithPassword", fake::Reply::wire(loginReply(kControl))}},
             .out = "Successfully logged in as kovaadmin\n"});
    const auto saved = nlohmann::json::parse(tokenFileContent().value_or(""));
    EXPECT_EQ(saved.at("access_token"), "acc" + kControl);
    EXPECT_EQ(saved.at("refresh_token"), "ref" + kControl);
}

TEST_F(FaultReplyTextTest, TokensThatMetadataCannotCarry) {
    // Only printable ASCII fits in the "authorization" pair; a token with
    // anything else fails each call that would send it, before it is sent.
    const std::string unsendable =
        "the access token contains characters that cannot be sent (only printable ASCII is "
        "allowed)";
    for (const std::string& token : {"acc" + kControl, std::string("caf\u00e9")}) {
        SCOPED_TRACE(token);
        const std::string stored = nlohmann::json{{"access_token", token}, {"refresh_token", "r"}}.dump();
        runCase({.args = {"config"},
                 .tokens = stored,
                 .err = "failed to get manager configuration: " + unsendable,
                 .calls = std::vector<Call>{}});
        runCase({.args = {"user", "reset-pwd", "-u", "bob", "-n", "Good#Pass1"},
                 .tokens = stored,
                 .err = "reset password failed: " + unsendable,
                 .calls = std::vector<Call>{}});
        runCase({.args = {"audit", "log", "--template-id", "t1"},
                 .tokens = stored,
                 .err = "failed to get audit log template of id t1: " + unsendable,
                 .calls = std::vector<Call>{}});
    }
    // The same for the second factor's temporary token.
    runCase(
        {.args = {"auth", "login", "-u", "kovaadmin", "-p", "K#tmo2Rq"},
         .stdinText = "123456\nquit\n",
         .replies = {{"AuthLoginWithPassword",
                      fake::Reply::ok(R"({"mfa_enabled":true,"token":{"access_token":"tmp\u0007"}})")}},
         .out =
             "Your account is protected by MFA. Using Authenticator App (TOTP) for verification.\n"
             "Enter verification code (or 'quit' to cancel): MFA verification failed: " +
             unsendable +
             "\nPlease try again or type 'quit' to cancel\nEnter verification code (or 'quit' to cancel): ",
         .err = "login cancelled by user"});
    // Printable ASCII, spaces included, goes as it is.
    runCase(
        {.args = {"config"},
         .replies = {{"ManagerGetConfiguration", fake::Reply::ok()}},
         .tokens = R"({"access_token":" a b~ ","refresh_token":"r"})",
         .out =
             "\n=== Manager Configuration ===\n\nDevice Limit Min: 0\nDevice Limit Max: 0\nDevice ID:        \n\n",
         .calls = {{Call{"ManagerGetConfiguration", "{}", " a b~ "}}}});
}

TEST_F(FaultReplyTextTest, BatchFileStaysValidJson) {
    RunResult r = run({.args = {"user", "create-batch", "-u", "stu", "-c", "1"},
                       .replies = {{"UserCreateInBatch", fake::Reply::wire(batchReply(kControl))}}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto files = batchFiles(workDir());
    ASSERT_EQ(files.size(), 1u);
    const auto users = nlohmann::json::parse(readAll(files.front()));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].at("username"), "u" + kControl);
    EXPECT_EQ(users[0].at("password"), "p" + kControl);
}

TEST_F(FaultReplyTextTest, RepliesThatAreNotUtf8AreRefused) {
    // Nothing of such a reply is used: no session, no batch file.
    RunResult r = run({.args = {"auth", "login", "-u", "kovaadmin", "-p", "K#tmo2Rq"},
                       .replies = {{"AuthLoginWithPassword", fake::Reply::wire(loginReply(kNotUtf8))}}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(isErrorLine(r.err, "login failed: No message returned for unary request")) << r.err;
    EXPECT_EQ(tokenFileContent(), kSignedIn);

    runCase({.args = {"user", "create-batch", "-u", "stu", "-c", "1"},
             .replies = {{"UserCreateInBatch", fake::Reply::wire(batchReply(kNotUtf8))}},
             .err = "batch creation failed: No message returned for unary request"});
    EXPECT_TRUE(batchFiles(workDir()).empty());

    pb::Network::List networks;
    networks.add_networks()->set_name(kNotUtf8);
    runCase({.args = {"network", "list"},
             .replies = {{"NetworkList", fake::Reply::wire(networks.SerializeAsString())}},
             .err = "failed to get network list: No message returned for unary request"});
}

}  // namespace
}  // namespace e2e
