/*
 * Tests the client's connection layer, from the environment settings through deadlines, connecting
 * and authorised calls. The Manager address and KOVACLI_TIMEOUT are read from environment
 * variables, which are shared by the whole process, so each test sets and unsets them around its
 * checks. connect takes injectable channel-creation and pause functions, so retries are counted
 * without sleeping. LazyConnection defers connect until its first call. Calls go either to
 * FakeManager, which records each request and its authorization, or to an address where nothing
 * listens. commandConnectionOptions must succeed before a connection is built, because
 * commandConnection reads it eagerly.
 */
#include "client/connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "client/call.h"
#include "fake_manager.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// Points the client at address for the life of the object.
class ManagerAddressSetting {
public:
    // The third setenv argument overwrites any existing value.
    explicit ManagerAddressSetting(const std::string& address) {
        setenv("KOVACLI_MANAGER_ADDRESS", address.c_str(), 1);
    }
    // The destructor unsets the variable rather than restoring an earlier value, so it is always
    // unset after the object goes.
    ~ManagerAddressSetting() { unsetenv("KOVACLI_MANAGER_ADDRESS"); }
};

// The commands' connection, made on the first call (throws on a bad setting).
LazyConnection commandConnection() {
    // The options are read and unwrapped here, at construction, so a bad setting throws
    // immediately. The connecting itself happens in the lambda on the first call, which keeps only
    // the manager and drops the attempt failures.
    return LazyConnection(
        [options = commandConnectionOptions().value()] { return connect(options).manager; });
}

// Both an unset and an empty address fall back to localhost:7926.
TEST(Connection, ManagerAddressComesFromTheEnvironment) {
    unsetenv("KOVACLI_MANAGER_ADDRESS");
    EXPECT_EQ(*managerAddress(), "localhost:7926");
    {
        ManagerAddressSetting empty("");
        EXPECT_EQ(*managerAddress(), "localhost:7926");
    }
    ManagerAddressSetting set("127.0.0.1:17926");
    EXPECT_EQ(*managerAddress(), "127.0.0.1:17926");
}

// Unset, empty or 0: no bound. Anything but a whole number of seconds is
// refused, the value quoted with its control characters escaped.
TEST(Connection, CallTimeoutComesFromTheEnvironment) {
    // 2147483647 is the largest int and is accepted, while one more is refused, so the value must
    // fit an int. The escape byte is echoed as the text \x1b rather than sent raw to the terminal.
    const struct {
        const char* setting;  // nullptr: unset
        std::optional<int> seconds;
        std::string error;
    } cases[] = {
        {nullptr, std::nullopt, ""},
        {"", std::nullopt, ""},
        {"0", std::nullopt, ""},
        {"5", 5, ""},
        {"2147483647", 2147483647, ""},
        {"2147483648", std::nullopt, R"(invalid KOVACLI_TIMEOUT "2147483648")"},
        {"-1", std::nullopt, R"(invalid KOVACLI_TIMEOUT "-1")"},
        {"1.5", std::nullopt, R"(invalid KOVACLI_TIMEOUT "1.5")"},
        {" 3", std::nullopt, R"(invalid KOVACLI_TIMEOUT " 3")"},
        {"3s", std::nullopt, R"(invalid KOVACLI_TIMEOUT "3s")"},
        {"\x1b[2J", std::nullopt, R"(invalid KOVACLI_TIMEOUT "\x1b[2J")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        if (c.setting) {
            setenv("KOVACLI_TIMEOUT", c.setting, 1);
        } else {
            unsetenv("KOVACLI_TIMEOUT");
        }
        // On success, callTimeout holds an optional number of seconds. An empty optional means
        // calls are unbounded.
        auto timeout = callTimeout();
        if (c.error.empty()) {
            ASSERT_TRUE(timeout.ok()) << timeout.error().message();
            EXPECT_EQ(timeout->has_value(), c.seconds.has_value());
            if (c.seconds) {
                EXPECT_EQ((*timeout)->count(), *c.seconds);
            }
        } else {
            ASSERT_FALSE(timeout.ok());
            EXPECT_EQ(timeout.error().message(),
                      c.error + ": want a whole number of seconds (0 for no limit)");
        }
    }
    // The variable is cleared so the last case's value does not carry into later tests.
    unsetenv("KOVACLI_TIMEOUT");
}

// The bound of each kind of call, with KOVACLI_TIMEOUT unset and set.
TEST(Connection, DeadlineBoundsTheCall) {
    using std::chrono::seconds;
    // bounded follows the timeout and exempt ignores it. atLeast takes the larger of its minimum
    // and the timeout, for example 6 and 9 give 9. A minimum too large for the clock is clamped to
    // INT32_MAX seconds.
    const struct {
        const char* name;
        Deadline deadline;
        CallTimeout timeout;
        CallTimeout bound;
    } cases[] = {
        {"bounded, no timeout", Deadline::bounded, std::nullopt, std::nullopt},
        {"bounded", Deadline::bounded, seconds(5), seconds(5)},
        {"exempt", Deadline::exempt, seconds(5), std::nullopt},
        {"at least, no timeout", Deadline::atLeast(seconds(6)), std::nullopt, seconds(6)},
        {"at least, shorter timeout", Deadline::atLeast(seconds(6)), seconds(5), seconds(6)},
        {"at least, longer timeout", Deadline::atLeast(seconds(6)), seconds(9), seconds(9)},
        // A deadline past this would not fit the clock.
        {"at least, past the clock", Deadline::atLeast(seconds(INT64_MAX / 2)), std::nullopt,
         seconds(INT32_MAX)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.deadline.bound(c.timeout), c.bound);
    }
}

// Connecting to an address with nothing listening records no failures. The UNAVAILABLE status only
// appears when a call is made.
TEST(Connection, ConnectionIsCreatedWithoutAManagerAndCallsFailUnavailable) {
    ManagerAddressSetting absent(fake::absentManagerAddress());
    auto options = commandConnectionOptions();
    ASSERT_TRUE(options.ok()) << options.error().message();
    Connected connected = connect(*options);
    EXPECT_TRUE(connected.failures.empty()) << "creating the connection does not connect";

    grpc::ClientContext context;
    pb::Version reply;
    grpc::Status status =
        connected.manager->call(context, &ManagerClient::ManagerGetVersion, pb::Empty(), &reply);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
}

// Whether a failed call left for the Manager: the same UNAVAILABLE comes
// of a connection refused, which sent nothing, and of a Manager that went
// away after the request came.
TEST(Connection, AFailedCallSaysWhetherItLeft) {
    // Only the third case reaches this fake, so it records exactly one call. left is true only
    // when the Manager itself sent the UNAVAILABLE.
    fake::FakeManager manager;
    manager.script("ManagerGetVersion", fake::Reply::error(grpc::StatusCode::UNAVAILABLE, "shutting down"));
    const struct {
        const char* name;
        std::unique_ptr<ManagerConnection> connection;
        bool left;
    } cases[] = {
        {"nothing listening", connect({.target = fake::absentManagerAddress()}).manager, false},
        {"no channel", ManagerConnection::unreachable("down"), false},
        {"the Manager's answer", connect({.target = manager.address()}).manager, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grpc::ClientContext context;
        pb::Version reply;
        const CallStatus status =
            c.connection->call(context, &ManagerClient::ManagerGetVersion, pb::Empty(), &reply);
        EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
        EXPECT_EQ(status.left, c.left);
    }
    EXPECT_EQ(manager.calls().size(), 1u);
}

// Each attempt that cannot create the channel is reported, with a pause
// before the next; after the last, every call fails with its reason.
TEST(Connection, ConnectTriesAgainAfterAPause) {
    using std::chrono::milliseconds;
    // The factory returns nullptr for the first failingAttempts tries, and connect stops at 3
    // attempts, so it runs min(failingAttempts + 1, 3) times. Each failed attempt with another one
    // still to come is followed by a 2000 ms pause. Three failures therefore give only two pauses.
    const struct {
        const char* name;
        int failingAttempts;  // before a channel is created
        size_t failures;
        std::vector<milliseconds> pauses;
    } cases[] = {
        {"first attempt", 0, 0, {}},
        {"second attempt", 1, 1, {milliseconds(2'000)}},
        {"every attempt fails", 3, 3, {milliseconds(2'000), milliseconds(2'000)}},
    };
    const std::string target = fake::absentManagerAddress();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int attempts = 0;
        // The lambda captures attempts by reference and counts every call made by connect.
        const ChannelFactory newChannel =
            [&](const ConnectionOptions& options) -> std::shared_ptr<grpc::Channel> {
            if (++attempts <= c.failingAttempts) return nullptr;
            return newManagerChannel(options);
        };
        std::vector<milliseconds> pauses;
        Connected connected = connect({.target = target, .attempts = 3}, newChannel,
                                      [&](milliseconds pause) { pauses.push_back(pause); });

        EXPECT_EQ(attempts, std::min(c.failingAttempts + 1, 3));
        EXPECT_EQ(pauses, c.pauses);
        ASSERT_EQ(connected.failures.size(), c.failures);
        for (const util::Error& failure : connected.failures) {
            EXPECT_EQ(failure.message(), "failed to create channel to " + target);
        }
        grpc::ClientContext context;
        pb::Version reply;
        grpc::Status status =
            connected.manager->call(context, &ManagerClient::ManagerGetVersion, pb::Empty(), &reply);
        // No Manager listens there; without a channel the reason is the last failure.
        EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
        // Only when no channel was ever created does the call report the last attempt's failure
        // text. A created channel's own reason is not checked.
        if (c.failures == 3) {
            EXPECT_EQ(status.error_message(), "failed to create channel to " + target);
        }
    }
}

// A refused address is no error for completion: its calls reach nothing.
TEST(Connection, CompletionConnectionToARefusedAddressReachesNothing) {
    ManagerAddressSetting remote("192.0.2.1:7926");
    grpc::ClientContext context;
    pb::Version reply;
    grpc::Status status =
        completionConnection()->call(context, &ManagerClient::ManagerGetVersion, pb::Empty(), &reply);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
    EXPECT_NE(status.error_message().find("is not on this host"), std::string::npos)
        << status.error_message();
}

// Nothing is connected until the first call; then once for all calls.
TEST(Connection, LazyConnectionConnectsOnTheFirstCall) {
    // The factory counts its runs. Its connection fails every call with "down", so both calls get
    // that text from one connection.
    int connects = 0;
    LazyConnection manager([&] {
        ++connects;
        return ManagerConnection::unreachable("down");
    });
    EXPECT_EQ(connects, 0);
    for (int i = 0; i < 2; ++i) {
        grpc::ClientContext context;
        pb::Version reply;
        EXPECT_EQ(
            manager.call(context, &ManagerClient::ManagerGetVersion, pb::Empty(), &reply).error_message(),
            "down");
    }
    EXPECT_EQ(connects, 1);
}

// The stored token travels byte for byte: no scheme word, no trimming.
TEST(Connection, AuthorisedCallCarriesTheStoredToken) {
    // mkdtemp replaces the XXXXXX in tmpl in place, which is why the writable data() of the string
    // is passed.
    std::string tmpl = (fs::temp_directory_path() / "kova-conn-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const TokenStore tokens(tmpl);
    // The token mixes a dot, dash, underscore, equals, plus, slash and a space, so any trimming or
    // re-encoding would change it.
    const std::string token = "eyJhbGciOi.J9-_x=+/ z";
    ASSERT_TRUE(tokens.save({token, "refresh"}).ok());

    fake::FakeManager manager;
    ASSERT_TRUE(manager.started());
    ManagerAddressSetting address(manager.address());
    manager.script("ManagerGetVersion", fake::Reply::ok(R"({"current_version":"1.2.3"})"));
    // Logout is refused by the Manager, yet its request must still carry the token. The error must
    // carry the command's prefix.
    manager.script("AuthLogout", fake::Reply::error(grpc::StatusCode::UNAUTHENTICATED,
                                                    R"(desc = {"errorMsg":"token expired"})"));

    std::ostringstream out;
    std::istringstream in;
    LazyConnection connection = commandConnection();
    App app{connection, tokens, in, out};

    auto version =
        callAuthorized(app, &ManagerClient::ManagerGetVersion, pb::Empty(), "failed to get version");
    ASSERT_TRUE(version.ok()) << version.error().message();
    EXPECT_EQ(version->current_version(), "1.2.3");

    auto logout = callAuthorized(app, &ManagerClient::AuthLogout, pb::Empty(), "logout failed");
    ASSERT_FALSE(logout.ok());
    EXPECT_EQ(logout.error().message(), "logout failed: token expired");

    // callBare sends no authorization, so the third recorded call has none.
    auto bare = callBare(app, &ManagerClient::ManagerGetVersion, pb::Empty(), "x");
    ASSERT_TRUE(bare.ok());

    auto calls = manager.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].authorization(), token);
    EXPECT_EQ(calls[1].authorization(), token);
    EXPECT_EQ(calls[2].authorization(), std::nullopt);

    fs::remove_all(tmpl);
}

// The token store points at a directory that does not exist, so no token can be read. The refusal
// comes before the lazy connection ever connects, which leaves the fake with no calls.
TEST(Connection, MissingTokenFileFailsBeforeAnythingIsSent) {
    const TokenStore tokens("/nonexistent-kova-dir");
    fake::FakeManager manager;
    ManagerAddressSetting address(manager.address());
    std::ostringstream out;
    std::istringstream in;
    LazyConnection connection = commandConnection();
    App app{connection, tokens, in, out};
    auto reply = callAuthorized(app, &ManagerClient::ManagerGetVersion, pb::Empty(), "failed");
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().message(), "please login to your admin account first");
    EXPECT_TRUE(manager.calls().empty());
}

}  // namespace
}  // namespace kova
