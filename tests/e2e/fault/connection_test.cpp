// Transport failures: nothing listening, a peer that drops the connection,
// and a reply above the receive limit. Each ends the command with its own
// words around the transport's text, on one line, and keeps the session
// (but a sign-out, which forgets it here all the same).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "cli_case.h"
#include "manager/web-manager/api.grpc.pb.h"

namespace e2e {
namespace {

namespace pb = manager::v25::web_manager;

class FaultConnectionTest : public CliTest {};

// What this machine's gRPC says when a call to the absent Manager fails
// right now, as kovacli shows it (after the last "desc = ").
std::string transportText() {
    auto stub = pb::KovaManager::NewStub(
        grpc::CreateChannel(fake::absentManagerAddress(), grpc::InsecureChannelCredentials()));
    grpc::ClientContext context;
    pb::Version reply;
    const std::string text = stub->ManagerGetVersion(&context, pb::Empty(), &reply).error_message();
    const auto desc = text.rfind("desc = ");
    return desc == std::string::npos ? text : text.substr(desc + 7);
}

// One command of every group, with the words it puts before a failed call.
const std::vector<std::pair<std::vector<std::string>, std::string>> kOnePerGroup = {
    {{"auth", "logout"}, "logout failed"},
    {{"auth", "login", "-u", "kovaadmin", "-p", "K#tmo2Rq"}, "login failed"},
    {{"user", "admin-info"}, "failed to get admin info"},
    {{"user-group", "list"}, "failed to get user group list"},
    {{"device", "list", "-u", "alice"}, "failed to get device list"},
    {{"network", "list"}, "failed to get network list"},
    {{"network-group", "list"}, "failed to get network group list"},
    {{"service-node", "list"}, "failed to get service node list"},
    {{"audit", "templates"}, "failed to get audit templates"},
    {{"config"}, "failed to get manager configuration"},
    {{"manager-version"}, "failed to get manager version"},
    {{"list-encryption"}, "failed to list encryption algorithms"},
};

TEST_F(FaultConnectionTest, ManagerNotListening) {
    const std::string refused = transportText();
    ASSERT_NE(refused.find("Connection refused"), std::string::npos) << refused;
    for (const auto& [args, words] : kOnePerGroup) {
        SCOPED_TRACE(args[0]);
        const bool logout = args == std::vector<std::string>{"auth", "logout"};
        const std::string forgotten =
            logout ? "; the local session was removed, the Manager-side session ends when it expires" : "";
        runCase({.args = args, .managerDown = true, .err = words + ": " + refused + forgotten});
        EXPECT_EQ(tokenFileContent(), logout ? std::nullopt : std::optional<std::string>(kSignedIn));
    }
}

// A listener on a free loopback port that speaks just enough HTTP/2 to take a call and then
// hangs up: it accepts, sends its (empty) settings unless told to hang up at
// once, reads until the request's headers have come and closes.
class DroppingPeer {
public:
    explicit DroppingPeer(bool hangUpAtOnce) : hangUpAtOnce_(hangUpAtOnce) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 8) == 0;
        socklen_t length = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        address_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
        if (listening_) thread_ = std::thread([this] { serve(); });
    }
    ~DroppingPeer() {
        ::shutdown(fd_, SHUT_RDWR);  // wakes the accept
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    DroppingPeer(const DroppingPeer&) = delete;
    DroppingPeer& operator=(const DroppingPeer&) = delete;

    bool listening() const { return listening_; }
    const std::string& address() const { return address_; }
    int requestsSeen() const { return requests_; }

private:
    void serve() {
        for (;;) {
            const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) return;
            if (!hangUpAtOnce_) takeRequestHeaders(conn);
            ::close(conn);
        }
    }

    void takeRequestHeaders(int conn) {
        const unsigned char settings[9] = {0, 0, 0, 0x4, 0, 0, 0, 0, 0};
        if (::write(conn, settings, sizeof settings) != sizeof settings) return;
        std::string in;
        size_t next = 24;  // frames start after the client's preface
        char buf[4096];
        for (ssize_t n; (n = ::read(conn, buf, sizeof buf)) > 0;) {
            in.append(buf, static_cast<size_t>(n));
            while (in.size() >= next + 9) {
                const auto byte = [&](size_t i) { return static_cast<unsigned char>(in[next + i]); };
                const size_t length = (size_t{byte(0)} << 16) | (size_t{byte(1)} << 8) | byte(2);
                if (byte(3) == 0x1) {  // HEADERS: the call has begun
                    ++requests_;
                    return;
                }
                next += 9 + length;
            }
        }
    }

    bool hangUpAtOnce_;
    int fd_ = -1;
    bool listening_ = false;
    std::string address_;
    std::atomic<int> requests_ = 0;
    std::thread thread_;
};

TEST_F(FaultConnectionTest, ManagerHangsUp) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> commands = {
        {{"network", "list"}, "failed to get network list: "},
        {{"auth", "refresh-token"}, "failed to refresh token: "},
        {{"auth", "login", "-u", "kovaadmin", "-p", "K#tmo2Rq"}, "login failed: "},
    };
    for (bool atOnce : {true, false}) {
        DroppingPeer peer(atOnce);
        ASSERT_TRUE(peer.listening());
        for (const auto& [args, words] : commands) {
            SCOPED_TRACE((atOnce ? "at once: " : "mid-call: ") + args[1]);
            RunResult r = run({.args = args, .managerDown = true, .env = {{"KOVACLI_MANAGER_ADDRESS", peer.address()}}});
            EXPECT_FALSE(r.hung);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "");
            // The transport's own words follow the command's.
            const size_t stamp = std::string("2026/01/01 00:00:00 ").size();
            EXPECT_EQ(r.err.find(words), stamp) << r.err;
            EXPECT_GT(r.err.size(), stamp + words.size() + 1) << r.err;
            EXPECT_TRUE(isErrorLine(r.err, r.err.substr(stamp, r.err.size() - stamp - 1)));
            EXPECT_EQ(tokenFileContent(), kSignedIn);
        }
        if (!atOnce) {
            EXPECT_GE(peer.requestsSeen(), static_cast<int>(commands.size()));
        }
    }
}

TEST_F(FaultConnectionTest, ReplyAboveTheReceiveLimit) {
    // A page of 50 networks of 100 kB names: about 5 MB in one message.
    pb::Network::List page;
    page.set_total(50);
    for (int i = 0; i < 50; ++i) {
        auto* network = page.add_networks();
        network->set_id("n" + std::to_string(i));
        network->set_name(std::string(100'000, 'a'));
    }
    const std::string bytes = page.SerializeAsString();
    ASSERT_GT(bytes.size(), 4u << 20);
    runCase({.args = {"network", "list"},
             .replies = {{"NetworkList", fake::Reply::wire(bytes)}},
             .err = "failed to get network list: Received message larger than max (" + std::to_string(bytes.size()) +
                    " vs. 4194304)"});
}

}  // namespace
}  // namespace e2e
