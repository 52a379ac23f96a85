// The transport: nothing listening and a peer that drops the connection
// (each ends the command with its own words around the transport's text, on
// one line, and keeps the session, but a sign-out, which forgets it here all
// the same), replies far above gRPC's default receive limit, replies that
// come after the deadline, and the Manager's address checked before
// anything is sent. In a bulk run, a row whose call never left failed, and
// one that a hang-up cut off after it left may have been done.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "bulk_case.h"
#include "cli_case.h"
#include "manager/web-manager/api.grpc.pb.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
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
        listening_ =
            ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 8) == 0;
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
            RunResult r = run(
                {.args = args, .managerDown = true, .env = {{"KOVACLI_MANAGER_ADDRESS", peer.address()}}});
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

class FaultBulkTest : public BulkTest {};

// Each stops the run. Only the Manager knows whether a cut-off delete was
// done; one that never left was not. One row at a time, so that the second
// row is surely not tried.
TEST_F(FaultBulkTest, NeverSentFailsCutOffMayHaveBeenDone) {
    std::ofstream(workDir() / "rows.txt") << "alice\nbob\n";
    const std::vector<std::string> args = {"user", "delete", "--from-file", "rows.txt", "--parallel", "1"};
    const RunResult down = run({.args = args, .managerDown = true});
    EXPECT_EQ(down.exitCode, 1);
    expectErrLines(down.err, {"row 1 (alice): failed to delete user: " + transportText(),
                              "0 of 2 users deleted; 1 failed (row 1), 1 not tried (row 2)"});

    DroppingPeer peer(/*hangUpAtOnce=*/false);
    ASSERT_TRUE(peer.listening());
    const RunResult cut =
        run({.args = args, .managerDown = true, .env = {{"KOVACLI_MANAGER_ADDRESS", peer.address()}}});
    EXPECT_EQ(peer.requestsSeen(), 1);
    EXPECT_EQ(cut.exitCode, 1);
    // The first line ends with the transport's own words.
    const std::string row = "row 1 (alice): may have been deleted: ";
    const size_t stamp = std::string("2026/01/01 00:00:00 ").size();
    const size_t firstEnd = cut.err.find('\n') + 1;
    EXPECT_EQ(cut.err.find(row), stamp) << cut.err;
    expectErrLines(cut.err.substr(firstEnd),
                   {"0 of 2 users deleted; 1 may have been deleted (row 1), 1 not tried (row 2)"});
}

// A listing page of 6 MB and an export of 20 MB arrive whole.
TEST_F(FaultConnectionTest, LargeRepliesArriveWhole) {
    // 60 networks with names of 100 kB, the rest left empty.
    const std::string name(100'000, 'a');
    pb::Network::List page;
    page.set_total(60);
    page.set_page(1);
    page.set_page_size(60);
    const std::string pastName(name.size() - 4, ' ');  // the NAME column is as wide as the names
    std::string table =
        "\nTotal Networks: 60\n\nID   NAME" + pastName +
        "  ROUTED NETWORKS  GROUP  SERVICE NODES  ENCRYPTION  OBFUSCATION  DNS SERVERS  DOMAINS\n"
        "--   ----" +
        pastName + "  ---------------  -----  -------------  ----------  -----------  -----------  -------\n";
    for (int i = 10; i < 70; ++i) {
        auto* network = page.add_networks();
        network->set_id("n" + std::to_string(i));
        network->set_name(name);
        table += network->id() + "  " + name + std::string(19, ' ') + "N/A    0/0" + std::string(24, ' ') +
                 "No           N/A          N/A\n";
    }
    table += "\nPage 1 of 1 (Page Size: 60)\n";
    ASSERT_GT(page.ByteSizeLong(), 6'000'000u);
    runCase({.args = {"network", "list", "--page-size", "60"},
             .replies = {{"NetworkList", fake::Reply::wire(page.SerializeAsString())}},
             .out = table});

    pb::Audit::Log::ExportResult exported;
    std::string& content = *exported.mutable_content();
    for (int line = 0; content.size() < 20u << 20; ++line) {
        content += "2026-01-01 00:00:00 login kovaadmin ok #" + std::to_string(line) + "\n";
    }
    const fs::path file = fs::canonical(workDir()) / "audit_log.txt";
    runCase({.args = {"audit", "export-log"},
             .replies = {{"AuditExportLogs", fake::Reply::wire(exported.SerializeAsString())}},
             .out = "Successfully exported log to file: " + file.string() + "\n"});
    EXPECT_TRUE(fileContent(file) == content) << "the file differs from the export";
}

// KOVACLI_TIMEOUT does not cut off a reply that exists nowhere else: by then
// the Manager has created the users, or may have retired the old pair. Other
// calls, the sign-ins among them (one can sign in again), still time out.
TEST_F(FaultConnectionTest, DeadlineSparesRepliesThatExistNowhereElse) {
    const auto late = [](std::string json) {
        return fake::Reply::after(std::chrono::seconds(2), fake::Reply::ok(std::move(json)));
    };
    const std::map<std::string, std::optional<std::string>> oneSecond = {{"KOVACLI_TIMEOUT", "1"}};

    RunResult batch = run(
        {.args = {"user", "create-batch", "-u", "lost", "-c", "1"},
         .replies = {{"UserCreateInBatch", late(R"({"users":[{"username":"lost1","password":"Pw#1"}]})")}},
         .env = oneSecond});
    EXPECT_EQ(batch.err, "");
    EXPECT_EQ(batch.exitCode, 0);
    const std::vector<fs::path> files(fs::directory_iterator(workDir()), {});
    ASSERT_EQ(files.size(), 1u) << batch.out;
    const fs::path file = fs::canonical(files.front());
    EXPECT_EQ(batch.out,
              "Successfully created 1 users with prefix 'lost'\nWriting batch-created user file...\n"
              "Successfully exported user batch info to file: " +
                  file.string() + "\n");
    EXPECT_EQ(fileContent(file), "[\n  {\n    \"username\": \"lost1\",\n    \"password\": \"Pw#1\"\n  }\n]");

    const std::string fresh = R"({"access_token":"acc-2","refresh_token":"ref-2"})";
    runCase({.args = {"auth", "refresh-token"},
             .replies = {{"AuthRefreshToken", late(fresh)}},
             .env = oneSecond,
             .out = "Successfully refreshed tokens\n",
             .calls = {{bareCall("AuthRefreshToken", kSignedIn)}}});
    EXPECT_EQ(tokenFileContent(), fresh);

    runCases({
        {"a listing",
         {.args = {"network", "list"},
          .replies = {{"NetworkList", late("{}")}},
          .env = oneSecond,
          .err = "failed to get network list: timed out after 1 s"}},
        {"a sign-in",
         {.args = {"auth", "login", "-u", "kovaadmin", "-p", "K#tmo2Rq"},
          .replies = {{"AuthLoginWithPassword", late(R"({"token":{"access_token":"acc-3"}})")}},
          .env = oneSecond,
          .err = "login failed: timed out after 1 s"}},
    });
    EXPECT_EQ(tokenFileContent(), kSignedIn);
}

// KOVACLI_MANAGER_ADDRESS is checked as written, before anything is sent: a
// malformed one is refused, and one that is not this host's loopback needs
// KOVACLI_ALLOW_REMOTE=1, as passwords and tokens cross the channel in
// plaintext. This Manager listens on a port of its own, so that each address
// can name it in another way; 0.0.0.0 reaches this host on Linux, yet is no
// loopback address as written.
TEST_F(FaultConnectionTest, ManagerAddressIsCheckedBeforeAnyCall) {
    fake::FakeManager manager;
    ASSERT_TRUE(manager.started());
    manager.script("ManagerGetVersion", fake::Reply::ok(R"({"current_version":"25.1"})"));
    manager.script("NetworkList", fake::Reply::ok(R"({"networks":[{"id":"n1","name":"office"}]})"));
    const std::string port = manager.address().substr(manager.address().rfind(':') + 1);
    const std::string wrapped = std::to_string(std::stoi(port) + 65536);  // lands on port once cut to 16 bits

    const auto invalid = [](const std::string& shown, const std::string& reason) {
        return "invalid KOVACLI_MANAGER_ADDRESS \"" + shown + "\": " + reason +
               " (want host:port, e.g. localhost:7926)";
    };
    const auto remote = [](const std::string& shown) {
        return "KOVACLI_MANAGER_ADDRESS \"" + shown +
               "\" is not on this host: the channel is plaintext, so passwords and tokens would cross "
               "the network unencrypted; set KOVACLI_ALLOW_REMOTE=1 to use it anyway";
    };
    const std::string badPort = "the port must be a number from 1 to 65535";
    const struct {
        std::string address;
        std::string err;
        std::optional<std::string> allowRemote = std::nullopt;
    } refused[] = {
        {"localhost:" + wrapped, invalid("localhost:" + wrapped, badPort)},
        {"localhost:0", invalid("localhost:0", badPort)},
        {"localhost:" + port + "x", invalid("localhost:" + port + "x", badPort)},
        {"localhost", invalid("localhost", "missing port")},
        {":" + port, invalid(":" + port, "empty host")},
        {"::1:" + port, invalid("::1:" + port, "an IPv6 address goes in brackets, as in [::1]:port")},
        {"local\x1b[2Jhost:" + port,
         invalid("local\\x1b[2Jhost:" + port, "the host is not a name or an IP address")},
        {"10.0.0.5:7926", remote("10.0.0.5:7926")},
        {"manager.example.com:7926", remote("manager.example.com:7926")},
        {"[2001:db8::1]:7926", remote("[2001:db8::1]:7926")},
        {"0.0.0.0:" + port, remote("0.0.0.0:" + port)},
        {"0.0.0.0:" + port, remote("0.0.0.0:" + port), "yes"},
        {"localhost:" + wrapped, invalid("localhost:" + wrapped, badPort), "1"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.address);
        runCase({.args = {"manager-version"},
                 .managerDown = true,
                 .env = {{"KOVACLI_MANAGER_ADDRESS", row.address}, {"KOVACLI_ALLOW_REMOTE", row.allowRemote}},
                 .err = row.err});
        // Completion stays silent and offers nothing.
        runCase({.args = {"__complete", "network", "delete", "--id", ""},
                 .managerDown = true,
                 .env = {{"KOVACLI_MANAGER_ADDRESS", row.address}, {"KOVACLI_ALLOW_REMOTE", row.allowRemote}},
                 .out = ":4\n"});
    }
    EXPECT_TRUE(manager.calls().empty());

    const std::pair<std::string, std::optional<std::string>> accepted[] = {
        {"127.0.0.1:" + port, std::nullopt},
        {"0.0.0.0:" + port, "1"},
    };
    for (const auto& [address, allowRemote] : accepted) {
        SCOPED_TRACE(address);
        runCase({.args = {"manager-version"},
                 .managerDown = true,
                 .env = {{"KOVACLI_MANAGER_ADDRESS", address}, {"KOVACLI_ALLOW_REMOTE", allowRemote}},
                 .out = "\n=== Manager Server Version Information ===\n\nNeed Update:     false\n"
                        "Current Version: 25.1\nLatest Version:  \n\n"});
    }
    EXPECT_EQ(manager.calls().size(), 2u);
}

}  // namespace
}  // namespace e2e
