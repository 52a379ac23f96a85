#include "client/connection.h"

#include <google/protobuf/stubs/logging.h>
#include <grpc/grpc.h>
#include <grpc/support/log.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "text/escape.h"

namespace kova {
namespace {

void discardGrpcLog(gpr_log_func_args*) {}
void discardProtobufLog(google::protobuf::LogLevel, const char*, int, const std::string&) {}

}  // namespace

std::string managerAddress() {
    const char* address = std::getenv("KOVACLI_MANAGER_ADDRESS");
    return address && *address ? address : kDefaultManagerAddress;
}

void silenceGrpcLogging() {
    gpr_set_log_function(discardGrpcLog);
    // Protobuf complains the same way about a reply it cannot decode.
    google::protobuf::SetLogHandler(discardProtobufLog);
}

util::Result<std::unique_ptr<ManagerClient>> initConn(const std::string& target, std::ostream& out) {
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 10'000);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 1'000);
    args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    auto channel = grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args);
    if (!channel) {
        util::Error error("failed to create channel to " + target);
        out << "grpc init error " << text::escapeControls(error.message(), text::EscapeMode::line) << '\n';
        return error;
    }
    return std::unique_ptr<ManagerClient>(pb::KovaManager::NewStub(channel));
}

util::Result<std::unique_ptr<ManagerClient>> newClient(std::ostream& out) {
    std::optional<util::Error> lastError;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        auto client = initConn(managerAddress(), out);
        if (client.ok()) {
            // Let the transport settle before the first call.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return client;
        }
        out << "Connection attempt " << attempt
            << " failed: " << text::escapeControls(client.error().message(), text::EscapeMode::line) << '\n';
        lastError = client.error();
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    return *lastError;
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
