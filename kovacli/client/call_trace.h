// KOVACLI_DEBUG=1: one line on standard error per Manager call when it
// ends, for problem reports. The line names the method, the wall time, the
// status code and the request and reply sizes; never a token, a password,
// a code or any content of the messages, nor the size of a message that
// can hold one (it would give away the secret's length).
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/client_interceptor.h>
#include <grpcpp/support/status.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace kova {

// Whether $KOVACLI_DEBUG asks for the trace: "1" yes; unset, empty or "0"
// no; anything else is refused.
util::Result<bool> callTraceWanted();

// Whether a message of type can hold a secret: it or a message inside it
// has a text or bytes field whose name ends in password, passwd, pwd,
// secret, token, code or key (in any case). Read from the schema, so a
// new method's secrets are known without a list to keep up.
bool holdsSecret(const google::protobuf::Descriptor& type);

// "kovacli: NetworkList 1.8 ms OK request 6 B reply 3412 B"; a size that is
// left out (nothing) leaves out its words.
std::string callTraceLine(std::string_view methodPath, double milliseconds, std::string_view code,
                          std::optional<std::size_t> requestBytes, std::optional<std::size_t> replyBytes);

// One call on a traced channel, from just before it starts to its status.
// The call template holds it around the call, as it has the typed messages;
// the channel's interceptor (callTraceInterceptors) names the method when
// gRPC creates the call for context, which a blocking call does on the
// calling thread.
class TracedCall {
public:
    explicit TracedCall(const grpc::ClientContext& context);
    ~TracedCall();
    TracedCall(const TracedCall&) = delete;
    TracedCall& operator=(const TracedCall&) = delete;

    // Writes the line; the reply counts only when the call succeeded.
    void report(const grpc::Status& status, const google::protobuf::Message& request,
                const google::protobuf::Message& reply) const;

    // For the interceptor: names the call open on this thread, if it is
    // the one of context.
    static void name(const grpc::ClientContext* context, std::string_view method);

private:
    const grpc::ClientContext& context_;
    std::string_view method_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Runs send, a call on a traced channel, and writes its line.
template <typename Send>
grpc::Status traceCall(const grpc::ClientContext& context, const google::protobuf::Message& request,
                       const google::protobuf::Message& reply, Send&& send) {
    const TracedCall call(context);
    grpc::Status status = send();
    call.report(status, request, reply);
    return status;
}

// The interceptors a traced channel is created with.
std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> callTraceInterceptors();

}  // namespace kova
