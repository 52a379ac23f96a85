// KOVACLI_DEBUG=1: one line per Manager call on standard error, with the
// method, time, status and sizes, and nothing secret.
#include <sstream>

#include "cli_case.h"
#include "manager/web-manager/api.grpc.pb.h"

namespace e2e {
namespace {

namespace pb = manager::v25::web_manager;

// Fixture with no members of its own; each test runs the program with KOVACLI_DEBUG in its
// environment and inspects what lands on standard error.
class CallTraceTest : public CliTest {};

// The trace lines of err with their times taken out ("<t>").
std::vector<std::string> traceLines(const std::string& err) {
    // Every line of err is kept, traced or not, so comparing the whole vector also checks that
    // nothing else reached standard error.
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        // Worked example: in "kovacli: NetworkList 7 ms OK", ms is the space before "ms", time is
        // the space before "7", and the replace turns "7" into "<t>" however many digits the time
        // has.
        const auto ms = line.find(" ms ");
        const auto time = line.rfind(' ', ms - 1);
        // Only lines with the "kovacli: " prefix that also hold " ms " are rewritten; when ms is
        // npos the rfind above still runs, but its result is ignored here.
        if (line.rfind("kovacli: ", 0) == 0 && ms != std::string::npos && time != std::string::npos) {
            line.replace(time + 1, ms - time - 1, "<t>");
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(CallTraceTest, OneLinePerCallWithoutSecrets) {
    const std::string networks = R"({"total":1,"networks":[{"id":"n1","name":"lab"}]})";
    // The request and reply are rebuilt as protobuf messages with the same fields as the page 1,
    // size 50 listing and the scripted JSON reply, so ByteSizeLong yields the byte counts the
    // trace line must show.
    pb::Network::ListRequest request;
    request.set_page(1);
    request.set_page_size(50);
    pb::Network::List reply;
    reply.set_total(1);
    auto* network = reply.add_networks();
    network->set_id("n1");
    network->set_name("lab");

    const RunResult r = run({.args = {"network", "list"},
                             .replies = {{"NetworkList", fake::Reply::ok(networks)}},
                             .env = {{"KOVACLI_DEBUG", "1"}}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(traceLines(r.err),
              (std::vector<std::string>{"kovacli: NetworkList <t> ms OK request " +
                                        std::to_string(request.ByteSizeLong()) + " B reply " +
                                        std::to_string(reply.ByteSizeLong()) + " B"}));
    // The fixture's access token must not appear anywhere on standard error, not only on the trace
    // line.
    EXPECT_EQ(r.err.find(kAccessToken), std::string::npos);
}

// A message that can hold a password, code or token shows no size, which
// would give its length away; the first trace line of each run.
TEST_F(CallTraceTest, SecretsAndTheirSizesStayOut) {
    const std::string tokens = R"({"access_token":"acc-2","refresh_token":"ref-2"})";
    // Each case pairs a run with the exact first trace line expected: the refused sign-in and the
    // refresh show no sizes at all, and the reset shows only its reply size.
    const struct {
        std::string name;
        Case c;
        std::string line;
    } cases[] = {
        {"a refused sign-in",
         {.args = {"auth", "login", "-u", "kovaadmin", "-p", "Pa55word!x"},
          .replies = {{"AuthLoginWithPassword",
                       fake::Reply::error(grpc::StatusCode::PERMISSION_DENIED, "desc = wrong password")}},
          .tokens = std::nullopt},
         "kovacli: AuthLoginWithPassword <t> ms PermissionDenied"},
        {"a password reset",
         {.args = {"user", "reset-pwd", "-u", "bob", "-n", "Pa55word!x"},
          .replies = {{"UserResetPassword", fake::Reply::ok()}}},
         "kovacli: UserResetPassword <t> ms OK reply 0 B"},
        {"a token refresh",
         {.args = {"auth", "refresh-token"}, .replies = {{"AuthRefreshToken", fake::Reply::ok(tokens)}}},
         "kovacli: AuthRefreshToken <t> ms OK"},
    };
    // The structured binding copies each element out of the const array, so c can take the debug
    // setting without changing the table.
    for (auto [name, c, line] : cases) {
        SCOPED_TRACE(name);
        c.env = {{"KOVACLI_DEBUG", "1"}};
        const RunResult r = run(c);
        const auto lines = traceLines(r.err);
        // ASSERT ends this iteration before lines[0] is read from an empty result.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], line);
        EXPECT_EQ(r.err.find("Pa55word!x"), std::string::npos);
        // "acc-" matches the access token in the scripted refresh reply; it is checked for every
        // case.
        EXPECT_EQ(r.err.find("acc-"), std::string::npos);
    }
}

// "0" leaves the listing as it is without tracing, printing the empty table that a reply with no
// networks gives; any other value stops the run with the stated error.
TEST_F(CallTraceTest, Settings) {
    runCases({
        {"0 traces nothing",
         {.args = {"network", "list"},
          .replies = {{"NetworkList", fake::Reply::ok(R"({"page":1,"page_size":50})")}},
          .env = {{"KOVACLI_DEBUG", "0"}},
          .out =
              "\nTotal Networks: 0\n\n"
              "ID  NAME  ROUTED NETWORKS  GROUP  SERVICE NODES  ENCRYPTION  OBFUSCATION  DNS SERVERS  DOMAINS\n"
              "--  ----  ---------------  -----  -------------  ----------  -----------  -----------  -------\n"
              "\nPage 1 of 0 (Page Size: 50)\n"}},
        {"anything else is refused",
         {.args = {"network", "list"},
          .env = {{"KOVACLI_DEBUG", "yes"}},
          .err = R"(invalid KOVACLI_DEBUG "yes": want 1 (trace each call) or 0)",
          .calls = {{}}}},
    });
}

}  // namespace
}  // namespace e2e
