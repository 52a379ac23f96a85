#include "client/call_trace.h"

#include <fmt/format.h>
#include <google/protobuf/message_lite.h>
#include <grpcpp/support/byte_buffer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "client/errors.h"
#include "text/escape.h"

namespace kova {
namespace {

using Hook = grpc::experimental::InterceptionHookPoints;

// Watches one call from its start to its status.
class CallTrace : public grpc::experimental::Interceptor {
public:
    explicit CallTrace(const char* method) : method_(method ? method : "") {}

    void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
        if (methods->QueryInterceptionHookPoint(Hook::PRE_SEND_MESSAGE)) {
            // The bytes gRPC sends; it serializes only once either way.
            if (const grpc::ByteBuffer* sent = methods->GetSerializedSendMessage())
                requestBytes_ = sent->Length();
        }
        if (methods->QueryInterceptionHookPoint(Hook::POST_RECV_MESSAGE)) {
            // A protobuf stub receives into its reply message (nullptr: none came).
            if (const void* reply = methods->GetRecvMessage()) {
                replyBytes_ = static_cast<const google::protobuf::MessageLite*>(reply)->ByteSizeLong();
            }
        }
        if (methods->QueryInterceptionHookPoint(Hook::POST_RECV_STATUS)) report(*methods->GetRecvStatus());
        methods->Proceed();
    }

private:
    void report(const grpc::Status& status) const {
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start_;
        const std::string line = callTraceLine(method_, elapsed.count(), statusCodeName(status.error_code()),
                                               requestBytes_, replyBytes_);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    std::string_view method_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::size_t requestBytes_ = 0;
    std::size_t replyBytes_ = 0;
};

class CallTraceFactory : public grpc::experimental::ClientInterceptorFactoryInterface {
public:
    grpc::experimental::Interceptor* CreateClientInterceptor(
        grpc::experimental::ClientRpcInfo* info) override {
        return new CallTrace(info->method());
    }
};

}  // namespace

util::Result<bool> callTraceWanted() {
    const char* setting = std::getenv("KOVACLI_DEBUG");
    const std::string_view value = setting ? setting : "";
    if (value.empty() || value == "0") return false;
    if (value == "1") return true;
    return util::errorf("invalid KOVACLI_DEBUG \"{}\": want 1 (trace each call) or 0",
                        text::escapeControls(value, text::EscapeMode::line));
}

std::string callTraceLine(std::string_view methodPath, double milliseconds, std::string_view code,
                          std::size_t requestBytes, std::size_t replyBytes) {
    // "/package.Service/Method": the method alone.
    const std::string_view method = methodPath.substr(methodPath.rfind('/') + 1);
    return fmt::format("kovacli: {} {:.1f} ms {} request {} B reply {} B\n", method, milliseconds, code,
                       requestBytes, replyBytes);
}

std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> callTraceInterceptors() {
    std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> factories;
    factories.push_back(std::make_unique<CallTraceFactory>());
    return factories;
}

}  // namespace kova
