/*
 * Runs a development Manager inside the test process for each test. SetUp opens a store seeded
 * with the fixture's administrator and start time, and lets a subclass adjust the settings through
 * configure. It then starts a DevServer on a free localhost port, with a clock that reads now_,
 * and connects a typed stub to it. Calls go through prepare, which adds the token and a deadline.
 * The server's log lines are collected under logMu_, because the server writes them from its own
 * threads.
 */
#include "harness.h"

#include <grpcpp/generic/generic_stub.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <stdexcept>

#include "service/shared/error_status.h"
#include "state/seed.h"

namespace dmtest {

// Delegates to the service's own errorReason, so tests compare against the same text the server
// puts into the JSON ErrorResponse.
std::string reason(const grpc::Status& status) { return devmanager::errorReason(status); }

std::string tempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the buffer of dir must stay writable;
    // std::string::data() is writable since C++17.
    std::string dir = ::testing::TempDir() + "devmanager-XXXXXX";
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    return dir;
}

void DevManagerTest::SetUp() {
    // The lambda supplies the starting state, which seedState builds from kAdmin, kAdminPassword
    // and kStart.
    auto store =
        devmanager::openStore("", [] { return devmanager::seedState(kAdmin, kAdminPassword, kStart); });
    // A fatal assertion here returns from SetUp, and gtest then skips the test body.
    ASSERT_TRUE(store.ok()) << store.error().message();
    store_ = std::move(*store);

    devmanager::Settings settings;
    // Access tokens live kTokenTtlSeconds (3600 s); tests expire them by advancing the clock
    // rather than by waiting.
    settings.lifetimes = devmanager::sessions::Lifetimes::fromAccessTtl(kTokenTtlSeconds);
    // The lambda is called on server threads, so each append takes logMu_.
    settings.log = [this](const std::string& line) {
        std::lock_guard lock(logMu_);
        log_.push_back(line);
    };
    // configure runs before start, so a subclass's changes are in force from the first call.
    configure(settings);
    // Port 0 lets the system pick a free port. The clock lambda loads now_ atomically, so an
    // advanceSeconds on the test thread is seen by the server's next read.
    auto server =
        devmanager::DevServer::start(store_, {"localhost", 0}, settings, [this] { return now_.load(); });
    ASSERT_TRUE(server.ok()) << server.error().message();
    server_ = std::move(*server);
    // port() reports the port that was actually bound, which the client needs because 0 was
    // requested.
    channel_ = grpc::CreateChannel("localhost:" + std::to_string(server_->port()),
                                   grpc::InsecureChannelCredentials());
    stub_ = pb::KovaManager::NewStub(channel_);
}

// The reverse of SetUp: the client side is released before the server it talks to.
void DevManagerTest::TearDown() {
    stub_.reset();
    channel_.reset();
    server_.reset();
}

void DevManagerTest::prepare(grpc::ClientContext& ctx, const std::string& token) {
    if (!token.empty()) ctx.AddMetadata("authorization", token);
    // Only a guard against a hung server; no test depends on timing.
    ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
}

grpc::Status DevManagerTest::callEmpty(const google::protobuf::MethodDescriptor& method,
                                       const std::string& token) {
    // A generic stub calls a method by its path, so any method can be reached with a raw request
    // instead of its typed message.
    grpc::GenericStub stub(channel_);
    grpc::ClientContext ctx;
    prepare(ctx, token);
    grpc::Slice empty;
    // A single empty slice gives a zero-byte body, which decodes as the method's request message
    // with every field unset.
    const grpc::ByteBuffer request(&empty, 1);
    grpc::ByteBuffer reply;
    std::promise<grpc::Status> done;
    // gRPC paths have the form "/<package.Service>/<Method>", built here from the descriptor.
    stub.UnaryCall(&ctx, "/" + method.service()->full_name() + "/" + method.name(), grpc::StubOptions(),
                   &request, &reply, [&](grpc::Status status) { done.set_value(std::move(status)); });
    // The call blocks until the callback fires, so ctx, request, reply and done all outlive the
    // lambda that captures them by reference.
    return done.get_future().get();
}

pb::Auth::Tokens DevManagerTest::signIn(const std::string& username, const std::string& password) {
    pb::Auth::LoginWithPassword req;
    req.set_username(username);
    req.set_password(password);
    req.mutable_device_info()->set_id("kovaManagerCli12345");
    req.mutable_device_info()->set_name("kovaManagerCli");
    pb::Auth::LoginResult reply;
    const grpc::Status status = call(&Stub::AuthLoginWithPassword, req, reply);
    EXPECT_TRUE(status.ok()) << username << ": " << status.error_message();
    // A second factor would leave no usable session, so the test is marked failed here instead of
    // at a later, more puzzling step.
    EXPECT_FALSE(reply.mfa_enabled() || reply.enforced_mfa()) << username << " needs a second factor";
    EXPECT_FALSE(reply.token().access_token().empty());
    EXPECT_FALSE(reply.token().refresh_token().empty());
    return reply.token();
}

const std::string& DevManagerTest::admin() {
    // The first use in a test signs in; later uses return the cached token, which lasts until the
    // fixture object is destroyed.
    if (adminToken_.empty()) adminToken_ = signIn(kAdmin, kAdminPassword).access_token();
    return adminToken_;
}

std::vector<std::string> DevManagerTest::logLines() {
    std::lock_guard lock(logMu_);
    // Returns a copy taken under the lock, so the caller can read it while the server keeps
    // writing.
    return log_;
}

std::vector<pb::Audit::Log::Info> DevManagerTest::newestLogs(int count) {
    pb::Audit::Log::ListRequest req;
    // Page 1 with page size count yields the count newest entries.
    req.set_page(1);
    req.set_page_size(static_cast<uint64_t>(count));
    pb::Audit::Log::List reply;
    const grpc::Status status = call(&Stub::AuditListLogs, req, reply, admin());
    EXPECT_TRUE(status.ok()) << status.error_message();
    return {reply.logs().begin(), reply.logs().end()};
}

void DevManagerTest::createUser(const std::string& username, const std::string& password,
                                const std::string& group) {
    pb::User::CreateRequest req;
    req.set_username(username);
    req.set_password(password);
    // Every user made here has the same account type and a device limit of 3; only the name,
    // password and group vary.
    req.set_account_type("regularUser");
    req.set_device_limit(3);
    req.set_user_group(group);
    const grpc::Status status = call(&Stub::UserCreate, req, admin());
    ASSERT_TRUE(status.ok()) << username << ": " << status.error_message();
}

}  // namespace dmtest
