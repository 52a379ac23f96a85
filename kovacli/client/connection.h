// The Manager connection: where it is (a checked address), the channel and
// client stub, how each call starts (a bounded wait for the channel on the
// first, the optional deadline on every one), the authorization metadata,
// and gRPC's own logging kept off the terminal.
#pragma once

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/call_trace.h"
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

// Where and how a connection reaches the Manager.
struct ConnectionOptions {
    std::string target = kDefaultManagerAddress;  // host:port
    CallTimeout timeout{};                        // the bound on each call
    bool traceCalls = false;                      // a line per call on standard error (client/call_trace.h)
    int attempts = 1;                             // channel creations tried before giving up
};

// The options of the commands' connection: managerAddress() with
// callTimeout() and, with KOVACLI_DEBUG=1, the call trace; three attempts.
// A bad setting or address is refused.
util::Result<ConnectionOptions> commandConnectionOptions();

// How the bound applies to a call. bounded: the connection's bound, if any.
// exempt: none; a reply that carries the only copy of what the Manager has
// just done (generated passwords, a rotated token pair) is waited for: cut
// off, the Manager has done it anyway and the result is lost. atLeast(floor):
// the larger of the connection's bound and floor, for a call that must end
// even without a bound (a poll that would otherwise hang on a stalled
// Manager for good).
class Deadline {
public:
    static const Deadline bounded;
    static const Deadline exempt;
    static constexpr Deadline atLeast(std::chrono::seconds floor) { return {Kind::atLeast, floor}; }

    // The bound on the call where the connection's is timeout.
    CallTimeout bound(CallTimeout timeout) const;

private:
    enum class Kind { bounded, exempt, atLeast };
    constexpr Deadline(Kind kind, std::chrono::seconds floor) : kind_(kind), floor_(floor) {}

    Kind kind_;
    std::chrono::seconds floor_;
};
inline constexpr Deadline Deadline::bounded{Kind::bounded, {}};
inline constexpr Deadline Deadline::exempt{Kind::exempt, {}};

// The bound from $KOVACLI_TIMEOUT, in whole seconds: nothing when unset,
// empty or 0; an error for anything but a whole number.
util::Result<CallTimeout> callTimeout();

// gRPC's and protobuf's own log lines must never reach the terminal: the one
// error line is ours.
void silenceGrpcLogging();

// A call's status, and whether the call left for the Manager. One that
// never did (no connection could be made, a token that cannot be sent)
// changed nothing; a change that left and was then cut off (the Manager went
// away, the deadline passed) may have been made all the same.
struct CallStatus : grpc::Status {
    bool left = false;
};

// Creates a channel to options.target; nullptr when it cannot.
using ChannelFactory = std::function<std::shared_ptr<grpc::Channel>(const ConnectionOptions&)>;
// The channel kovacli uses: no limit on the reply size, keepalive, a prompt
// reconnect, the call trace when asked for.
std::shared_ptr<grpc::Channel> newManagerChannel(const ConnectionOptions& options);

// The Manager as the commands call it. The channel connects on the first
// call, which first waits up to kConnectWait for it: a Manager that is just
// starting still gets the call, and one that is down costs no more than
// that. Each bounded call carries the deadline when one is set. Calls may
// come from several threads at once (a bulk run's rows): the channel and
// stub a call uses are taken under a lock, and a call that comes while
// another waits for the channel waits with it.
class ManagerConnection {
public:
    static constexpr auto kConnectWait = std::chrono::milliseconds(100);

    // Further channels, while the first call waits, come from newChannel.
    ManagerConnection(ConnectionOptions options, std::shared_ptr<grpc::Channel> channel,
                      ChannelFactory newChannel = newManagerChannel);

    // A connection that sends nothing: every call fails UNAVAILABLE with
    // reason. For a caller that must carry on quietly without a Manager.
    static std::unique_ptr<ManagerConnection> unreachable(const std::string& reason);

    // A call that runs past the deadline fails DEADLINE_EXCEEDED with the
    // reason "timed out after N s".
    template <typename Req, typename Resp>
    CallStatus call(grpc::ClientContext& context, Method<Req, Resp> method, const Req& request, Resp* reply,
                    Deadline deadline = Deadline::bounded) {
        Route route;
        if (grpc::Status refused = prepare(context, deadline, route); !refused.ok()) return {refused};
        const bool connected = route.channel->GetState(/*try_to_connect=*/false) == GRPC_CHANNEL_READY;
        const auto send = [&] {
            return explain(context, deadline, (route.stub.get()->*method)(&context, request, reply));
        };
        grpc::Status status = options_.traceCalls ? traceCall(context, request, *reply, send) : send();
        return {std::move(status), left(context, *route.channel, connected)};
    }

    // The next call first waits for the channel as the first call does: for
    // a caller that polls a Manager that went away. gRPC alone would find it
    // back only after its reconnect backoff, and see the outcome of each
    // attempt between calls only at its 5-s backup poll.
    void reconnectOnNextCall() {
        const std::lock_guard lock(mutex_);
        waitedForChannel_ = false;
    }

private:
    explicit ManagerConnection(grpc::Status refusal) : refusal_(std::move(refusal)) {}

    // What one call goes out on: held by the call, so that a fresh channel
    // made meanwhile for another call does not take it away.
    struct Route {
        std::shared_ptr<grpc::Channel> channel;
        std::shared_ptr<ManagerClient> stub;
    };

    grpc::Status prepare(grpc::ClientContext& context, Deadline deadline, Route& route);
    void waitForChannel();
    grpc::Status explain(const grpc::ClientContext& context, Deadline deadline, grpc::Status status) const;
    bool left(const grpc::ClientContext& context, grpc::Channel& channel, bool connectedBefore) const;

    ConnectionOptions options_;
    std::mutex mutex_;  // guards channel_, stub_ and waitedForChannel_
    std::shared_ptr<grpc::Channel> channel_;
    std::shared_ptr<ManagerClient> stub_;
    ChannelFactory newChannel_;
    bool waitedForChannel_ = false;
    grpc::Status refusal_;  // not OK: an unreachable connection
};

// Waits between two attempts to create the channel.
using Pause = std::function<void(std::chrono::milliseconds)>;
// The real pause: sleeps.
void sleepFor(std::chrono::milliseconds duration);

// What connect() did: the connection, and why each failed attempt failed.
struct Connected {
    // Never null: after options.attempts failures, a connection that fails
    // every call UNAVAILABLE with the last reason.
    std::unique_ptr<ManagerConnection> manager;
    std::vector<util::Error> failures;  // in the order of the attempts
};

// Creates the channel (no network traffic yet: it connects on the first
// call), trying options.attempts times, kAttemptPause apart. Prints nothing:
// the caller reports the failures as it sees fit.
constexpr auto kAttemptPause = std::chrono::milliseconds(2'000);
Connected connect(const ConnectionOptions& options, const ChannelFactory& newChannel = newManagerChannel,
                  const Pause& pause = sleepFor);

// The connection of a completion request: one attempt and a one-second bound
// on each call, since the shell waits on it and shows whatever it prints.
// An address the commands would refuse reaches nothing; nothing is printed.
std::unique_ptr<ManagerConnection> completionConnection();

// The connection as App holds it: made by connect on the first call, so a
// command that calls nothing creates no channel and starts none of gRPC's
// threads. gRPC is initialised with that channel and, when the holder goes,
// shut down with its threads joined: hold it where it goes before exit.
class LazyConnection {
public:
    using Connect = std::function<std::unique_ptr<ManagerConnection>()>;

    explicit LazyConnection(Connect connect) : connect_(std::move(connect)) {}
    ~LazyConnection();
    LazyConnection(const LazyConnection&) = delete;
    LazyConnection& operator=(const LazyConnection&) = delete;

    template <typename Req, typename Resp>
    CallStatus call(grpc::ClientContext& context, Method<Req, Resp> method, const Req& request, Resp* reply,
                    Deadline deadline = Deadline::bounded) {
        return connection().call(context, method, request, reply, deadline);
    }
    void reconnectOnNextCall() { connection().reconnectOnNextCall(); }

private:
    ManagerConnection& connection();

    Connect connect_;
    std::once_flag connected_;  // calls may come from several threads
    std::unique_ptr<ManagerConnection> connection_;
};

// Attaches the "authorization" pair: the token exactly as stored. gRPC
// carries only printable ASCII there and aborts the process on anything
// else, so such a token is refused with a status that callers treat like a
// failed call.
[[nodiscard]] grpc::Status setAuthorization(grpc::ClientContext& context, const std::string& token);

}  // namespace kova
