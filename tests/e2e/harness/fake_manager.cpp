/*
 * A gRPC server that answers every method of the Manager service through one generic callback
 * handler, so no method needs code of its own. Each call gets a reactor that decodes the request
 * bytes into a dynamic message of the method's input type, found in the generated descriptor pool.
 * The reactor records the request as JSON with its metadata, then asks the owning FakeManager for
 * the reply scripted for that method. FakeManager's mutex guards the reply queues and the record,
 * because reactors run on gRPC's threads while the test scripts replies and reads calls.
 */
#include "fake_manager.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>
#include <grpcpp/alarm.h>
#include <grpcpp/generic/async_generic_service.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "manager/web-manager/api.pb.h"

namespace fake {
namespace {

namespace gp = google::protobuf;

// Full method names arrive as this prefix plus the short name; handle strips it so scripts and
// records use names like "NetworkList".
constexpr const char* kServicePrefix = "/manager.v25.web_manager.KovaManager/";

// Returns nullptr when the file, service or method is missing, which handle turns into
// UNIMPLEMENTED and sameRequest into a reported difference.
const gp::MethodDescriptor* findMethod(const std::string& shortName) {
    // Looking the service file up through its generated descriptor table
    // links that table in: nothing else refers to it, and the fake finds
    // methods only through the pool.
    const auto* file = gp::DescriptorPool::generated_pool()->FindFileByName(
        descriptor_table_manager_2fweb_2dmanager_2fapi_2eproto.filename);
    const auto* service = file ? file->FindServiceByName("KovaManager") : nullptr;
    return service ? service->FindMethodByName(shortName) : nullptr;
}

std::unique_ptr<gp::Message> newMessage(const gp::Descriptor* type) {
    return std::unique_ptr<gp::Message>(gp::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// Schema field names ("network_name", not "networkName"), so recorded JSON lines up with what
// cases write in Call::request.
std::string toJson(const gp::Message& message) {
    std::string json;
    gp::util::JsonPrintOptions options;
    options.preserve_proto_field_names = true;
    (void)gp::util::MessageToJsonString(message, &json, options);
    return json;
}

// A ByteBuffer may hold several slices; they are joined into one string before parsing. False when
// the dump or the parse fails.
bool fromByteBuffer(const grpc::ByteBuffer& buffer, gp::Message& message) {
    std::vector<grpc::Slice> slices;
    if (!buffer.Dump(&slices).ok()) return false;
    std::string bytes;
    for (const auto& s : slices) bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
    return message.ParseFromString(bytes);
}

// A socket bound to port on the loopback address of family, or -1.
int bindLoopback(int family, uint16_t port) {
    // SOCK_CLOEXEC keeps a held socket out of the programs the tests fork and exec.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int bound = -1;
    if (family == AF_INET) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } else {
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_port = htons(port);
        addr.sin6_addr = in6addr_loopback;
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    if (bound == 0) return fd;
    ::close(fd);
    return -1;
}

uint16_t localPort(int fd) {
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin_port);
}

// Takes a free IPv4 loopback port, then the same port on IPv6 loopback, and keeps both sockets
// bound, never listening, for the life of the process. If another program holds that port on IPv6,
// the IPv4 socket is closed and a new port tried, up to 100 times; if no IPv4 socket can be bound
// at all, the loop stops at once.
std::string holdAbsentPort() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int v4 = bindLoopback(AF_INET, 0);
        if (v4 < 0) break;
        const uint16_t port = localPort(v4);
        // A machine without IPv6 loopback refuses [::1] by itself.
        const int v6 = bindLoopback(AF_INET6, port);
        // errno is the IPv6 bind's: a machine with no IPv6 loopback refuses [::1] anyway, so
        // holding IPv4 alone is enough.
        if (v6 >= 0 || errno == EADDRNOTAVAIL || errno == EAFNOSUPPORT)
            return "localhost:" + std::to_string(port);
        ::close(v4);
    }
    return "localhost:1";  // privileged and unused on a test machine
}

}  // namespace

// A function-local static: the port is chosen on first use and every later call returns the same
// address.
const std::string& absentManagerAddress() {
    static const std::string address = holdAbsentPort();
    return address;
}

std::optional<std::string> RecordedCall::authorization() const {
    auto it = metadata.find("authorization");
    if (it == metadata.end()) return std::nullopt;
    return it->second;
}

// Serves every method through one generic handler.
class FakeManager::Service : public grpc::CallbackGenericService {
public:
    explicit Service(FakeManager& owner) : owner_(owner) {}

    grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override {
        return new UnaryReactor(owner_, ctx);
    }

private:
    class UnaryReactor : public grpc::ServerGenericBidiReactor {
    public:
        UnaryReactor(FakeManager& owner, grpc::GenericCallbackServerContext* ctx) : owner_(owner), ctx_(ctx) {
            // Every method is unary, so a single read is started at once and OnReadDone handles
            // that one message.
            StartRead(&request_);
        }

        // ok is false when the call ended without a request. handle records the call and fills
        // response_; the reply then decides whether it is held, sent after a delay or sent now.
        void OnReadDone(bool ok) override {
            if (!ok) {
                Finish(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "no request"));
                return;
            }
            grpc::Status status = handle();
            if (stalls_) {
                holdUntilCancelled();
                return;
            }
            // The alarm is a member, so it lives as long as the reactor; the lambda copies status
            // because this frame is gone when it fires.
            if (delay_ > std::chrono::milliseconds(0)) {
                // Sent even when the caller has given up by then: a reply to a
                // cancelled call is dropped.
                delayed_.Set(std::chrono::system_clock::now() + delay_,
                             [this, status](bool) { send(status); });
                return;
            }
            send(status);
        }

        // The reactor owns itself: gRPC's last callback, after Finish, deletes it.
        void OnDone() override { delete this; }

        // The caller gave up (its deadline, its exit) or the server is
        // shutting down; may run at the same time as OnReadDone.
        void OnCancel() override {
            // With holdUntilCancelled this gives a stalled call exactly one Finish, whichever runs
            // first: each sets its flag under mu_ and finishes only if the other's flag is already
            // set. A call never held leaves held_ false, so nothing is finished here.
            std::lock_guard lock(mu_);
            cancelled_ = true;
            if (held_) Finish(grpc::Status(grpc::StatusCode::CANCELLED, "cancelled"));
        }

    private:
        void send(const grpc::Status& status) {
            if (status.ok()) {
                StartWriteAndFinish(&response_, grpc::WriteOptions(), status);
            } else {
                Finish(status);
            }
        }

        void holdUntilCancelled() {
            std::lock_guard lock(mu_);
            held_ = true;
            if (cancelled_) Finish(grpc::Status(grpc::StatusCode::CANCELLED, "cancelled"));
        }

        // rfind at position 0 is a starts-with test. Unknown methods and undecodable bodies return
        // before anything is recorded; every decoded call is recorded before its reply is chosen,
        // so calls() also lists calls answered with errors or stalls.
        grpc::Status handle() {
            const std::string& full = ctx_->method();
            const std::string name =
                full.rfind(kServicePrefix, 0) == 0 ? full.substr(std::string(kServicePrefix).size()) : full;
            const auto* method = findMethod(name);
            if (!method) return {grpc::StatusCode::UNIMPLEMENTED, "unknown method " + full};

            auto request = newMessage(method->input_type());
            if (!fromByteBuffer(request_, *request))
                return {grpc::StatusCode::INTERNAL, "undecodable request"};
            RecordedCall call{name, toJson(*request), {}};
            for (const auto& [k, v] : ctx_->client_metadata()) {
                call.metadata.emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
            }
            const std::string requestJson = call.json;
            owner_.record(std::move(call));

            Reply reply = owner_.answer(name, requestJson);
            // Kept even for an error reply, so an error can be held or delayed too.
            stalls_ = reply.stalls;
            delay_ = reply.delay;
            if (reply.code != grpc::StatusCode::OK) return {reply.code, reply.message};
            std::string bytes;
            // Raw bytes skip JSON; otherwise the scripted JSON must parse as the output type, or
            // the caller gets INTERNAL naming the bad reply.
            if (reply.wireBytes) {
                bytes = *reply.wireBytes;
            } else {
                auto response = newMessage(method->output_type());
                if (!gp::util::JsonStringToMessage(reply.json, response.get()).ok()) {
                    return {grpc::StatusCode::INTERNAL, "bad scripted reply for " + name + ": " + reply.json};
                }
                bytes = response->SerializeAsString();
            }
            grpc::Slice slice(bytes);
            response_ = grpc::ByteBuffer(&slice, 1);
            return grpc::Status::OK;
        }

        FakeManager& owner_;
        grpc::GenericCallbackServerContext* ctx_;
        grpc::ByteBuffer request_;
        grpc::ByteBuffer response_;
        bool stalls_ = false;
        std::chrono::milliseconds delay_{0};
        grpc::Alarm delayed_;
        std::mutex mu_;
        bool held_ = false;
        bool cancelled_ = false;
    };

    FakeManager& owner_;
};

// The builder writes the bound port into port, and address_ keeps the host up to the last ':' with
// that port, so "localhost:0" becomes "localhost:<chosen port>". If BuildAndStart fails, server_
// is null and address_ stays empty.
FakeManager::FakeManager(const std::string& address) : service_(std::make_unique<Service>(*this)) {
    grpc::ServerBuilder builder;
    // Never share the port with another test program's fake: calls would
    // land on either of them.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    int port = 0;
    builder.AddListeningPort(address, grpc::InsecureServerCredentials(), &port);
    builder.RegisterCallbackGenericService(service_.get());
    server_ = builder.BuildAndStart();
    if (server_) address_ = address.substr(0, address.rfind(':') + 1) + std::to_string(port);
}

// Calls still pending at the deadline are cancelled, which runs OnCancel and finishes each held
// stall.
FakeManager::~FakeManager() {
    // A call still held (a stalled reply) is cancelled after a moment.
    if (server_) server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
}

void FakeManager::script(const std::string& method, Reply reply) {
    std::lock_guard lock(mu_);
    replies_[method].push_back(std::move(reply));
}

std::vector<RecordedCall> FakeManager::calls() const {
    std::lock_guard lock(mu_);
    return calls_;
}

// No queue, or an empty one: UNIMPLEMENTED. Targeted replies are tried first in queue order; the
// first whose text occurs in the request JSON wins and is never removed. Otherwise the first
// untargeted reply answers and is erased only if another untargeted one follows. Example:
// untargeted A then B; the first call gets A, which is erased, and every later call gets B, which
// stays.
Reply FakeManager::answer(const std::string& method, const std::string& requestJson) {
    std::lock_guard lock(mu_);
    auto it = replies_.find(method);
    if (it == replies_.end() || it->second.empty()) {
        return Reply::error(grpc::StatusCode::UNIMPLEMENTED, "method " + method + " not scripted");
    }
    std::deque<Reply>& queue = it->second;
    for (const Reply& reply : queue) {
        if (!reply.forRequest.empty() && requestJson.find(reply.forRequest) != std::string::npos)
            return reply;
    }
    const auto next =
        std::ranges::find_if(queue, [](const Reply& reply) { return reply.forRequest.empty(); });
    if (next == queue.end()) {
        return Reply::error(grpc::StatusCode::UNIMPLEMENTED, "no reply scripted for " + requestJson);
    }
    // Copied before the erase destroys the queued element.
    Reply reply = *next;
    if (std::count_if(next + 1, queue.end(), [](const Reply& r) { return r.forRequest.empty(); }) > 0) {
        queue.erase(next);
    }
    return reply;
}

void FakeManager::record(RecordedCall call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
}

// Both strings are parsed as the method's input type and compared as messages, so key order,
// spacing and line breaks in an expected request don't matter. An expected string that does not
// parse fails at once; difference receives the differencer's text report.
bool FakeManager::sameRequest(const std::string& method, const std::string& expectedJson,
                              const std::string& actualJson, std::string* difference) {
    const auto* desc = findMethod(method);
    if (!desc) {
        *difference = "unknown method " + method;
        return false;
    }
    auto expected = newMessage(desc->input_type());
    auto actual = newMessage(desc->input_type());
    if (!gp::util::JsonStringToMessage(expectedJson, expected.get()).ok()) {
        *difference = "expected request is not valid JSON for " + method + ": " + expectedJson;
        return false;
    }
    (void)gp::util::JsonStringToMessage(actualJson, actual.get());
    gp::util::MessageDifferencer differ;
    differ.ReportDifferencesToString(difference);
    return differ.Compare(*expected, *actual);
}

}  // namespace fake
