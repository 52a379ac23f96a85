// When kovacli connects and how long it waits: commands without a Manager
// call open no connection, a Manager still starting up gets the call, and
// KOVACLI_TIMEOUT bounds a call that never gets an answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "cli_case.h"

namespace e2e {
namespace {

class ConnectingTest : public CliTest {};

// A loopback socket on a free port: listening, or only bound (which
// refuses connections as if nothing were there).
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              (!listening || ::listen(fd_, 8) == 0);
        socklen_t length = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        address_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    }
    ~LoopbackSocket() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool ok() const { return ok_; }
    const std::string& address() const { return address_; }
    // Whether a connection has come in (the kernel completes it without accept).
    bool connected() const { return ::accept(fd_, nullptr, nullptr) >= 0; }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::string address_;
};

TEST_F(ConnectingTest, CommandsWithoutACallOpenNoConnection) {
    LoopbackSocket listener(/*listening=*/true);
    ASSERT_TRUE(listener.ok());
    const std::vector<std::vector<std::string>> commands = {
        {"version"},
        {"--help"},
        {"network", "--help"},
        {"network", "list", "-h"},
        {"network", "list", "--page", "0"},
        {"completion", "bash"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.back());
        RunResult r = run(
            {.args = args, .managerDown = true, .env = {{"KOVACLI_MANAGER_ADDRESS", listener.address()}}});
        EXPECT_FALSE(r.hung);
        EXPECT_FALSE(listener.connected());
    }
}

// The port refuses connections when kovacli starts; the Manager listens on
// it 50 ms later and still answers the call.
TEST_F(ConnectingTest, ManagerThatStartsLateStillGetsTheCall) {
    LoopbackSocket reserved(/*listening=*/false);
    ASSERT_TRUE(reserved.ok());
    const std::string address = reserved.address();
    std::unique_ptr<fake::FakeManager> late;
    std::thread starter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reserved.close();
        late = std::make_unique<fake::FakeManager>(address);
        late->script("ManagerGetVersion", fake::Reply::ok(R"({"current_version":"25.1"})"));
    });
    RunResult r = run(
        {.args = {"manager-version"}, .managerDown = true, .env = {{"KOVACLI_MANAGER_ADDRESS", address}}});
    starter.join();
    ASSERT_TRUE(late->started());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "\n=== Manager Server Version Information ===\n\nNeed Update:     false\n"
              "Current Version: 25.1\nLatest Version:  \n\n");
    EXPECT_EQ(late->calls().size(), 1u);
}

TEST_F(ConnectingTest, StalledManagerTimesOutWithTheTimeoutReason) {
    runCase({.args = {"network", "list"},
             .replies = {{"NetworkList", fake::Reply::stall()}},
             .env = {{"KOVACLI_TIMEOUT", "1"}},
             .err = "failed to get network list: timed out after 1 s",
             .calls = {{authCall("NetworkList", R"({"page":"1","page_size":"50"})")}}});
    EXPECT_EQ(tokenFileContent(), kSignedIn);
}

// A proxy named in every variable gRPC reads takes connections and never
// answers: commands and completion reach the Manager directly, and the
// proxy never sees the sign-in password or any call.
TEST_F(ConnectingTest, ProxyVariablesAreIgnored) {
    LoopbackSocket proxy(/*listening=*/true);
    ASSERT_TRUE(proxy.ok());
    const std::string url = "http://" + proxy.address();
    const std::map<std::string, std::optional<std::string>> env = {
        {"http_proxy", url}, {"https_proxy", url}, {"grpc_proxy", url}, {"KOVACLI_TIMEOUT", "5"}};
    const fake::Reply tokens =
        fake::Reply::ok(R"({"token":{"access_token":"acc-2","refresh_token":"ref-2"}})");
    runCases({
        {"a sign-in",
         {.args = {"auth", "login", "-u", "kovaadmin", "-p", "K#tmo2Rq"},
          .replies = {{"AuthLoginWithPassword", tokens}},
          .tokens = std::nullopt,
          .env = env,
          .out = "Successfully logged in as kovaadmin\n"}},
        {"completion",
         {.args = {"__complete", "network", "delete", "--id", ""},
          .replies = {{"NetworkList", fake::Reply::ok(R"({"networks":[{"id":"n1","name":"lab"}]})")}},
          .env = env,
          .out = "n1\tlab\n:4\n"}},
    });
    EXPECT_FALSE(proxy.connected());
}

TEST_F(ConnectingTest, BadTimeoutIsRefusedBeforeAnyCall) {
    for (const std::string setting : {"soon", "-1", "1.5"}) {
        runCase({.args = {"network", "list"},
                 .env = {{"KOVACLI_TIMEOUT", setting}},
                 .err = "invalid KOVACLI_TIMEOUT \"" + setting +
                        "\": want a whole number of seconds (0 for no limit)",
                 .calls = std::vector<Call>{}});
    }
}

}  // namespace
}  // namespace e2e
