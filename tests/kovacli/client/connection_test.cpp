#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_manager.h"
#include "client/call.h"
#include "client/connection.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// Points the client at address for the life of the object.
class ManagerAddressSetting {
public:
    explicit ManagerAddressSetting(const std::string& address) {
        setenv("KOVACLI_MANAGER_ADDRESS", address.c_str(), 1);
    }
    ~ManagerAddressSetting() { unsetenv("KOVACLI_MANAGER_ADDRESS"); }
};

TEST(Connection, ManagerAddressComesFromTheEnvironment) {
    unsetenv("KOVACLI_MANAGER_ADDRESS");
    EXPECT_EQ(managerAddress(), "localhost:7926");
    {
        ManagerAddressSetting empty("");
        EXPECT_EQ(managerAddress(), "localhost:7926");
    }
    ManagerAddressSetting set("127.0.0.1:17926");
    EXPECT_EQ(managerAddress(), "127.0.0.1:17926");
}

TEST(Connection, ClientIsCreatedWithoutAManagerAndCallsFailUnavailable) {
    ManagerAddressSetting absent(fake::absentManagerAddress());
    std::ostringstream out;
    auto client = newClient(out);
    ASSERT_TRUE(client.ok());
    EXPECT_EQ(out.str(), "") << "creating the client prints nothing and does not connect";

    grpc::ClientContext context;
    pb::Empty request;
    pb::Version reply;
    grpc::Status status = (*client)->ManagerGetVersion(&context, request, &reply);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
}

// The stored token travels byte for byte: no scheme word, no trimming.
TEST(Connection, AuthorisedCallCarriesTheStoredToken) {
    std::string tmpl = (fs::temp_directory_path() / "kova-conn-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const TokenStore tokens(tmpl);
    const std::string token = "eyJhbGciOi.J9-_x=+/ z";
    ASSERT_TRUE(tokens.save({token, "refresh"}).ok());

    fake::FakeManager manager;
    ASSERT_TRUE(manager.started());
    ManagerAddressSetting address(manager.address());
    manager.script("ManagerGetVersion", fake::Reply::ok(R"({"current_version":"1.2.3"})"));
    manager.script("AuthLogout", fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED,
                                                    R"(desc = {"errorMsg":"token expired"})"));

    std::ostringstream out;
    std::istringstream in;
    auto client = newClient(out);
    ASSERT_TRUE(client.ok());
    App app{**client, tokens, in, out, {}};

    auto version = callAuthorized(app, &ManagerClient::ManagerGetVersion, pb::Empty(), "failed to get version");
    ASSERT_TRUE(version.ok()) << version.error().message();
    EXPECT_EQ(version->current_version(), "1.2.3");

    auto logout = callAuthorized(app, &ManagerClient::AuthLogout, pb::Empty(), "logout failed");
    ASSERT_FALSE(logout.ok());
    EXPECT_EQ(logout.error().message(), "logout failed: token expired");

    auto bare = callBare(app, &ManagerClient::ManagerGetVersion, pb::Empty(), "x");
    ASSERT_TRUE(bare.ok());

    auto calls = manager.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].authorization(), token);
    EXPECT_EQ(calls[1].authorization(), token);
    EXPECT_EQ(calls[2].authorization(), std::nullopt);

    fs::remove_all(tmpl);
}

TEST(Connection, MissingTokenFileFailsBeforeAnythingIsSent) {
    const TokenStore tokens("/nonexistent-kova-dir");
    fake::FakeManager manager;
    ManagerAddressSetting address(manager.address());
    std::ostringstream out;
    std::istringstream in;
    auto client = newClient(out);
    ASSERT_TRUE(client.ok());
    App app{**client, tokens, in, out, {}};
    auto reply = callAuthorized(app, &ManagerClient::ManagerGetVersion, pb::Empty(), "failed");
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().message(), "please login to your admin account first");
    EXPECT_TRUE(manager.calls().empty());
}

}  // namespace
}  // namespace kova
