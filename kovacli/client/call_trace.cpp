/*
 * Decides from KOVACLI_DEBUG whether Manager calls are traced, and builds and writes each traced
 * call's line. A TracedCall puts itself in a thread-local slot when constructed. The MethodNamer
 * factory, which gRPC asks for an interceptor when it creates the call on that thread, fills in
 * the method name through that slot. report then writes the time since construction, the status
 * code and the sizes. A size is withheld for any message type whose schema, searched through
 * nested messages, has a text or bytes field with a secret-sounding name.
 */
#include "client/call_trace.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "client/errors.h"
#include "text/ascii.h"
#include "text/escape.h"

namespace kova {
namespace {

namespace gp = google::protobuf;

// The endings of the field names that hold a secret.
constexpr std::string_view kSecretNameEndings[] = {"password", "passwd", "pwd", "secret",
                                                   "token",    "code",   "key"};

// A case-blind suffix match: "newPassword" and "API_KEY" count, and so does any name merely ending
// in those letters, such as "postcode". The length test keeps substr from being asked for a start
// past the name's end.
bool namesSecret(std::string_view fieldName) {
    for (std::string_view ending : kSecretNameEndings) {
        if (fieldName.size() >= ending.size() &&
            text::equalFoldAscii(fieldName.substr(fieldName.size() - ending.size()), ending))
            return true;
    }
    return false;
}

// Each message type once: the schema may nest a type in itself.
bool holdsSecretUnseen(const gp::Descriptor& type, std::unordered_set<const gp::Descriptor*>& seen) {
    // A repeated type returns false: it has been or is being searched from its first visit. This
    // ends recursion for a type that holds a field of its own type.
    if (!seen.insert(&type).second) return false;
    for (int i = 0; i < type.field_count(); ++i) {
        const gp::FieldDescriptor& field = *type.field(i);
        // Only text and bytes fields are judged by name; a message field is searched inside
        // whatever its own name, and number or enum fields never count.
        switch (field.type()) {
            case gp::FieldDescriptor::TYPE_STRING:
            case gp::FieldDescriptor::TYPE_BYTES:
                if (namesSecret(field.name())) return true;
                break;
            case gp::FieldDescriptor::TYPE_MESSAGE:
            case gp::FieldDescriptor::TYPE_GROUP:
                if (holdsSecretUnseen(*field.message_type(), seen)) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// What the line shows of a message's size.
std::optional<std::size_t> shownSize(const gp::Message& message, bool received) {
    // A secret-capable type gives no size at all, so its words vanish from the line. A reply of a
    // failed call shows 0.
    if (kova::holdsSecret(*message.GetDescriptor())) return std::nullopt;
    return received ? message.ByteSizeLong() : 0;
}

// The call open on this thread, waiting for its method's name.
thread_local TracedCall* tOpenCall = nullptr;

// Names each call's TracedCall; it watches nothing itself.
class MethodNamer : public grpc::experimental::ClientInterceptorFactoryInterface {
public:
    // Returns no interceptor, so nothing watches the call; the factory serves only as a hook when
    // the call is created. A null method name becomes empty.
    grpc::experimental::Interceptor* CreateClientInterceptor(
        grpc::experimental::ClientRpcInfo* info) override {
        TracedCall::name(info->client_context(), info->method() ? info->method() : "");
        return nullptr;
    }
};

}  // namespace

util::Result<bool> callTraceWanted() {
    const char* setting = std::getenv("KOVACLI_DEBUG");
    const std::string_view value = setting ? setting : "";
    // Only "1" turns tracing on; "true" or "2" is an error, with control characters in the echoed
    // value escaped.
    if (value.empty() || value == "0") return false;
    if (value == "1") return true;
    return util::errorf("invalid KOVACLI_DEBUG \"{}\": want 1 (trace each call) or 0",
                        text::escapeControls(value, text::EscapeMode::line));
}

bool holdsSecret(const gp::Descriptor& type) {
    std::unordered_set<const gp::Descriptor*> seen;
    return holdsSecretUnseen(type, seen);
}

// rfind's npos plus one is 0, so a path without '/' is kept whole. For "/pkg.Svc/NetworkList",
// 1.84 ms, "OK", 6 and no reply size, this gives "kovacli: NetworkList 1.8 ms OK request 6 B".
std::string callTraceLine(std::string_view methodPath, double milliseconds, std::string_view code,
                          std::optional<std::size_t> requestBytes, std::optional<std::size_t> replyBytes) {
    // "/package.Service/Method": the method alone.
    const std::string_view method = methodPath.substr(methodPath.rfind('/') + 1);
    std::string line = fmt::format("kovacli: {} {:.1f} ms {}", method, milliseconds, code);
    if (requestBytes) line += fmt::format(" request {} B", *requestBytes);
    if (replyBytes) line += fmt::format(" reply {} B", *replyBytes);
    return line + '\n';
}

TracedCall::TracedCall(const grpc::ClientContext& context) : context_(context) { tOpenCall = this; }

// Clearing the slot stops a later interceptor from writing into a destroyed call.
TracedCall::~TracedCall() { tOpenCall = nullptr; }

void TracedCall::name(const grpc::ClientContext* context, std::string_view method) {
    // The context's address must match, so a call created for another context leaves this one's
    // method empty.
    if (tOpenCall && &tOpenCall->context_ == context) tOpenCall->method_ = method;
}

void TracedCall::report(const grpc::Status& status, const gp::Message& request,
                        const gp::Message& reply) const {
    // Timed from construction, which traceCall does just before sending.
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start_;
    const std::string line = callTraceLine(method_, elapsed.count(), statusCodeName(status.error_code()),
                                           shownSize(request, true), shownSize(reply, status.ok()));
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> callTraceInterceptors() {
    std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> factories;
    factories.push_back(std::make_unique<MethodNamer>());
    return factories;
}

}  // namespace kova
