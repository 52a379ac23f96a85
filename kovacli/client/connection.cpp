#include "client/connection.h"

#include <fmt/format.h>
#include <google/protobuf/stubs/logging.h>
#include <grpc/grpc.h>
#include <grpc/support/log.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "client/call_trace.h"
#include "text/escape.h"
#include "util/host_port.h"

namespace kova {
namespace {

void discardGrpcLog(gpr_log_func_args*) {}
void discardProtobufLog(google::protobuf::LogLevel, const char*, int, const std::string&) {}

// Past this the deadline would not fit the clock's range.
constexpr uint32_t kMaxTimeoutSeconds = INT32_MAX;
constexpr std::chrono::seconds kMaxTimeout(kMaxTimeoutSeconds);

// Between connection attempts during the first call's wait.
constexpr auto kRetryPause = std::chrono::milliseconds(10);

// The shell waits for completion's answer on a key press; a Manager that has
// not answered by then counts as absent.
constexpr auto kCompletionDeadline = std::chrono::seconds(1);

bool remoteAllowed() {
    const char* setting = std::getenv("KOVACLI_ALLOW_REMOTE");
    return setting && std::string_view(setting) == "1";
}

}  // namespace

CallTimeout Deadline::bound(CallTimeout timeout) const {
    if (kind_ == Kind::exempt) return std::nullopt;
    if (kind_ == Kind::bounded) return timeout;
    return std::min(std::max(timeout.value_or(floor_), floor_), kMaxTimeout);
}

util::Result<std::string> managerAddress() {
    const char* setting = std::getenv("KOVACLI_MANAGER_ADDRESS");
    if (!setting || !*setting) return std::string(kDefaultManagerAddress);
    const std::string address(setting);
    const std::string shown = text::escapeControls(address, text::EscapeMode::line);
    auto parsed = util::parseHostPort(address);
    if (!parsed.ok()) {
        return util::errorf(
            "invalid KOVACLI_MANAGER_ADDRESS \"{}\": {} (want host:port, e.g. localhost:7926)", shown,
            parsed.error());
    }
    // Only the loopback is known to stay on this host without asking the
    // name service, which could send a name anywhere.
    if (!util::isLoopbackHost(parsed->host) && !remoteAllowed()) {
        return util::errorf(
            "KOVACLI_MANAGER_ADDRESS \"{}\" is not on this host: the channel is plaintext, so passwords and "
            "tokens would cross the network unencrypted; set KOVACLI_ALLOW_REMOTE=1 to use it anyway",
            shown);
    }
    return address;
}

util::Result<CallTimeout> callTimeout() {
    const char* setting = std::getenv("KOVACLI_TIMEOUT");
    if (!setting || !*setting) return CallTimeout();
    const std::string_view text(setting);
    uint32_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds > kMaxTimeoutSeconds) {
        return util::errorf("invalid KOVACLI_TIMEOUT \"{}\": want a whole number of seconds (0 for no limit)",
                            text::escapeControls(text, text::EscapeMode::line));
    }
    if (seconds == 0) return CallTimeout();
    return CallTimeout(std::chrono::seconds(seconds));
}

util::Result<ConnectionOptions> commandConnectionOptions() {
    auto timeout = callTimeout();
    if (!timeout.ok()) return timeout.error();
    auto traced = callTraceWanted();
    if (!traced.ok()) return traced.error();
    auto address = managerAddress();
    if (!address.ok()) return address.error();
    return ConnectionOptions{.target = *address, .timeout = *timeout, .traceCalls = *traced, .attempts = 3};
}

void silenceGrpcLogging() {
    gpr_set_log_function(discardGrpcLog);
    // Protobuf complains the same way about a reply it cannot decode.
    google::protobuf::SetLogHandler(discardProtobufLog);
}

std::shared_ptr<grpc::Channel> newManagerChannel(const ConnectionOptions& options) {
    grpc::ChannelArguments args;
    // Replies are as large as the Manager makes them (a whole audit export,
    // a page of many thousand entries); gRPC's default stops at 4 MB.
    args.SetMaxReceiveMessageSize(-1);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 10'000);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 1'000);
    args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    // A channel of its own connection: a fresh channel then tries at once,
    // instead of sharing one that waits out gRPC's reconnect backoff.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // A command that keeps polling (audit log --follow) finds a restarted
    // Manager within a second, not after gRPC's backoff of up to two minutes.
    args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 1'000);
    args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 1'000);
    // The Manager is on this host, or named outright: a proxy from
    // http_proxy, https_proxy or grpc_proxy would see the plaintext
    // sign-in password, whatever KOVACLI_ALLOW_REMOTE says.
    args.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);
    if (!options.traceCalls)
        return grpc::CreateCustomChannel(options.target, grpc::InsecureChannelCredentials(), args);
    return grpc::experimental::CreateCustomChannelWithInterceptors(
        options.target, grpc::InsecureChannelCredentials(), args, callTraceInterceptors());
}

ManagerConnection::ManagerConnection(ConnectionOptions options, std::shared_ptr<grpc::Channel> channel,
                                     ChannelFactory newChannel)
    : options_(std::move(options)),
      channel_(std::move(channel)),
      stub_(pb::KovaManager::NewStub(channel_)),
      newChannel_(std::move(newChannel)) {}

std::unique_ptr<ManagerConnection> ManagerConnection::unreachable(const std::string& reason) {
    return std::unique_ptr<ManagerConnection>(
        new ManagerConnection(grpc::Status(grpc::StatusCode::UNAVAILABLE, reason)));
}

grpc::Status ManagerConnection::prepare(grpc::ClientContext& context, Deadline deadline, Route& route) {
    if (!refusal_.ok()) return refusal_;
    {
        const std::lock_guard lock(mutex_);
        if (!waitedForChannel_) {
            waitedForChannel_ = true;
            waitForChannel();
        }
        route = {channel_, stub_};
    }
    if (const CallTimeout bound = deadline.bound(options_.timeout)) {
        context.set_deadline(std::chrono::system_clock::now() + *bound);
    }
    return grpc::Status::OK;
}

// Returns the moment the channel is ready, or at the deadline. gRPC waits
// at least 100 ms before trying a refused connection again, so a refused
// attempt is tried again on a fresh channel after a short pause.
void ManagerConnection::waitForChannel() {
    const auto deadline = std::chrono::system_clock::now() + kConnectWait;
    for (;;) {
        const grpc_connectivity_state state = channel_->GetState(/*try_to_connect=*/true);
        if (state == GRPC_CHANNEL_READY) return;
        if (state == GRPC_CHANNEL_TRANSIENT_FAILURE) {
            if (std::chrono::system_clock::now() + kRetryPause >= deadline) return;
            std::this_thread::sleep_for(kRetryPause);
            if (auto fresh = newChannel_(options_)) {
                channel_ = std::move(fresh);
                stub_ = pb::KovaManager::NewStub(channel_);
            }
            continue;
        }
        if (!channel_->WaitForStateChange(state, deadline)) return;
    }
}

grpc::Status ManagerConnection::explain(const grpc::ClientContext& context, Deadline deadline,
                                        grpc::Status status) const {
    // Only when our own deadline has passed: a Manager may answer
    // DEADLINE_EXCEEDED itself, in its own words. gRPC times the deadline on
    // its own clock, which can end the call a little before ours reaches it.
    constexpr auto kClockSlack = std::chrono::milliseconds(200);
    const CallTimeout bound = deadline.bound(options_.timeout);
    if (bound && status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED &&
        std::chrono::system_clock::now() + kClockSlack >= context.deadline()) {
        return {grpc::StatusCode::DEADLINE_EXCEEDED, fmt::format("timed out after {} s", bound->count())};
    }
    return status;
}

// gRPC does not say whether a failed call left, and its status cannot: a
// connection refused and one lost after the request went both end the call
// UNAVAILABLE. Three things can. A call made on a connected channel goes out
// on that connection at once. gRPC names a call's peer (the connection's
// address, "ipv4:127.0.0.1:7926") once the connection answered it or ended
// under it, and until then gives the channel's target instead. And a channel
// connected after a call cut off by its deadline had that call on it. A call
// that never left (nothing listening, a connection that could not be made
// in time) has none of them.
bool ManagerConnection::left(const grpc::ClientContext& context, grpc::Channel& channel,
                             bool connectedBefore) const {
    if (connectedBefore) return true;
    const std::string peer = context.peer();
    if (!peer.empty() && peer != options_.target) return true;
    return channel.GetState(/*try_to_connect=*/false) == GRPC_CHANNEL_READY;
}

void sleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

Connected connect(const ConnectionOptions& options, const ChannelFactory& newChannel, const Pause& pause) {
    Connected connected;
    for (int attempt = 1; attempt <= options.attempts; ++attempt) {
        if (attempt > 1) pause(kAttemptPause);
        if (auto channel = newChannel(options)) {
            connected.manager = std::make_unique<ManagerConnection>(options, std::move(channel), newChannel);
            return connected;
        }
        connected.failures.emplace_back("failed to create channel to " + options.target);
    }
    connected.manager = ManagerConnection::unreachable(connected.failures.back().message());
    return connected;
}

std::unique_ptr<ManagerConnection> completionConnection() {
    // A refused address is not reported either: completion offers no values.
    auto address = managerAddress();
    if (!address.ok()) return ManagerConnection::unreachable(address.error().message());
    return connect({.target = *address, .timeout = kCompletionDeadline}).manager;
}

LazyConnection::~LazyConnection() {
    if (!connection_) return;
    connection_.reset();
    grpc_shutdown_blocking();
}

ManagerConnection& LazyConnection::connection() {
    std::call_once(connected_, [this] {
        // Held until the destructor, so that gRPC's shutdown is ours: blocking,
        // before exit, not on whichever thread drops the last reference.
        grpc_init();
        connection_ = connect_();
    });
    return *connection_;
}

grpc::Status setAuthorization(grpc::ClientContext& context, const std::string& token) {
    const grpc_slice value = grpc_slice_from_static_buffer(token.data(), token.size());
    if (!grpc_header_nonbin_value_is_legal(value)) {
        return {grpc::StatusCode::INTERNAL,
                "the access token contains characters that cannot be sent (only printable ASCII is allowed)"};
    }
    context.AddMetadata("authorization", token);
    return grpc::Status::OK;
}

}  // namespace kova
