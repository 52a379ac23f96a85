// The Manager connection: where it is (a checked address), the channel and
// client stub, how each call starts (a bounded wait for the channel on the
// first, the optional deadline on every one), the authorization metadata,
// and gRPC's own logging kept off the terminal.
#pragma once

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "manager/web-manager/api.grpc.pb.h"
#include "util/error.h"

namespace kova {

namespace pb = manager::v25::web_manager;
using ManagerClient = pb::KovaManager::StubInterface;

template <typename Req, typename Resp>
using Method = grpc::Status (ManagerClient::*)(grpc::ClientContext*, const Req&, Resp*);

constexpr const char* kDefaultManagerAddress = "localhost:7926";

// Where the Manager listens: $KOVACLI_MANAGER_ADDRESS (host:port) when set
// and not empty, else localhost:7926. A malformed address is refused, and so
// is one that is not this host's loopback unless $KOVACLI_ALLOW_REMOTE is 1:
// the channel is plaintext.
util::Result<std::string> managerAddress();

// The bound on each call; nothing: no bound.
using CallTimeout = std::optional<std::chrono::seconds>;

// How the commands' connection behaves.
struct ConnectionOptions {
    CallTimeout timeout;      // the bound on each call
    bool traceCalls = false;  // a line per call on standard error (client/call_trace.h)
};

// Whether the bound applies to a call. A reply that carries the only copy of
// what the Manager has just done (generated passwords, a rotated token pair)
// is waited for: cut off, the Manager has done it anyway and the result is
// lost.
enum class Deadline { bounded, exempt };

// The bound from $KOVACLI_TIMEOUT, in whole seconds: nothing when unset,
// empty or 0; an error for anything but a whole number.
util::Result<CallTimeout> callTimeout();

// gRPC's and protobuf's own log lines must never reach the terminal: the one
// error line is ours.
void silenceGrpcLogging();

// The Manager as the commands call it. The channel connects on the first
// call, which first waits up to kConnectWait for it: a Manager that is just
// starting still gets the call, and one that is down costs no more than
// that. Each bounded call carries the deadline when one is set.
class ManagerConnection {
public:
    static constexpr auto kConnectWait = std::chrono::milliseconds(100);

    ManagerConnection(std::string target, std::shared_ptr<grpc::Channel> channel, ConnectionOptions options);

    // A connection that sends nothing: every call fails UNAVAILABLE with
    // reason. For a caller that must carry on quietly without a Manager.
    static std::unique_ptr<ManagerConnection> unreachable(const std::string& reason);

    // A call that runs past the deadline fails DEADLINE_EXCEEDED with the
    // reason "timed out after N s".
    template <typename Req, typename Resp>
    grpc::Status call(grpc::ClientContext& context, Method<Req, Resp> method, const Req& request, Resp* reply,
                      Deadline deadline = Deadline::bounded) {
        if (grpc::Status refused = prepare(context, deadline); !refused.ok()) return refused;
        return explain(context, (stub_.get()->*method)(&context, request, reply));
    }

private:
    explicit ManagerConnection(grpc::Status refusal) : refusal_(std::move(refusal)) {}

    grpc::Status prepare(grpc::ClientContext& context, Deadline deadline);
    void waitForChannel();
    grpc::Status explain(const grpc::ClientContext& context, grpc::Status status) const;

    std::string target_;
    std::shared_ptr<grpc::Channel> channel_;
    std::unique_ptr<ManagerClient> stub_;
    ConnectionOptions options_;
    bool waitedForChannel_ = false;
    grpc::Status refusal_;  // not OK: an unreachable connection
};

// The connection to target (no network traffic yet: the channel connects on
// the first call). A failure is printed to out as "grpc init error ...".
util::Result<std::unique_ptr<ManagerConnection>> initConn(const std::string& target,
                                                          const ConnectionOptions& options,
                                                          std::ostream& out);

// The connection the commands use: managerAddress() with callTimeout() and,
// with KOVACLI_DEBUG=1, the call trace. A bad setting or address is refused before anything else; creating the
// channel is tried three times, each failure printed to out.
util::Result<std::unique_ptr<ManagerConnection>> newConnection(std::ostream& out);

// Attaches the "authorization" pair: the token exactly as stored. gRPC
// carries only printable ASCII there and aborts the process on anything
// else, so such a token is refused with a status that callers treat like a
// failed call.
[[nodiscard]] grpc::Status setAuthorization(grpc::ClientContext& context, const std::string& token);

}  // namespace kova
