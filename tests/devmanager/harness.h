// A development Manager served in the test process on a free loopback port,
// with a clock the test moves, and a client stub to talk to it.
#pragma once

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "manager/web-manager/api.grpc.pb.h"
#include "server.h"
#include "state/store.h"

namespace dmtest {

namespace pb = manager::v25::web_manager;
using Stub = pb::KovaManager::Stub;

inline constexpr char kAdmin[] = "kovaadmin";
inline constexpr char kAdminPassword[] = "Adm1n!pass";
// 2025-10-23T05:36:27Z
inline constexpr int64_t kStart = 1761197787000;
inline constexpr int64_t kTokenTtlSeconds = 3600;

// The errorReason of a failed call's JSON ErrorResponse; the whole status
// message when it holds none.
std::string reason(const grpc::Status& status);

// A new directory of the test's own.
std::string tempDir();

// A gRPC stub method: Status (Stub::*)(ClientContext*, const Req&, Reply*).
template <typename Req, typename Reply>
using Method = grpc::Status (Stub::*)(grpc::ClientContext*, const Req&, Reply*);

class DevManagerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Changes the server's settings before it starts.
    virtual void configure(devmanager::Settings&) {}

    // One call; token goes into "authorization" unless it is empty.
    template <typename Req, typename Reply>
    grpc::Status call(Method<Req, Reply> method, const Req& req, Reply& reply,
                      const std::string& token = "") {
        grpc::ClientContext ctx;
        prepare(ctx, token);
        return (stub_.get()->*method)(&ctx, req, &reply);
    }
    // The same, when the reply does not matter.
    template <typename Req, typename Reply>
    grpc::Status call(Method<Req, Reply> method, const Req& req, const std::string& token = "") {
        Reply reply;
        return call(method, req, reply, token);
    }

    // A call of method with an empty request, for what every method must do.
    grpc::Status callEmpty(const google::protobuf::MethodDescriptor& method, const std::string& token);

    // Signs in with a password; fails the test unless a session results.
    pb::Auth::Tokens signIn(const std::string& username, const std::string& password);
    // The administrator's access token (signed in once per test).
    const std::string& admin();
    void advanceSeconds(int64_t seconds) { now_ += seconds * 1000; }
    int64_t nowSeconds() const { return now_ / 1000; }

    // The newest audit entries, newest first, as an administrator sees them.
    std::vector<pb::Audit::Log::Info> newestLogs(int count);

    // Creates a regular user with a known password.
    void createUser(const std::string& username, const std::string& password, const std::string& group = "");

    devmanager::Store& store() { return store_; }
    // The lines the server has written to its log so far.
    std::vector<std::string> logLines();

private:
    void prepare(grpc::ClientContext& ctx, const std::string& token);

    std::atomic<int64_t> now_{kStart};
    devmanager::Store store_;
    std::unique_ptr<devmanager::DevServer> server_;
    std::shared_ptr<grpc::Channel> channel_;
    std::unique_ptr<Stub> stub_;
    std::string adminToken_;
    std::mutex logMu_;  // the server writes from its own threads
    std::vector<std::string> log_;
};

}  // namespace dmtest
