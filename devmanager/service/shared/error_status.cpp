/*
 * Builds failure statuses whose message is "desc = " followed by a one-line JSON body holding an
 * HTTP-style code, a fixed text for the gRPC code and the caller's reason, and reads that reason
 * back out of such a message.
 */
#include "service/shared/error_status.h"

#include <nlohmann/json.hpp>

namespace devmanager {
namespace {

struct CodeInfo {
    int httpCode;
    std::string_view message;
};

// Codes without a case of their own, such as INTERNAL, map to 500 and "internal error".
CodeInfo codeInfo(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::INVALID_ARGUMENT:
            return {400, "invalid argument"};
        case grpc::StatusCode::UNAUTHENTICATED:
            return {401, "unauthenticated"};
        case grpc::StatusCode::PERMISSION_DENIED:
            return {403, "permission denied"};
        case grpc::StatusCode::NOT_FOUND:
            return {404, "not found"};
        case grpc::StatusCode::ALREADY_EXISTS:
            return {409, "already exists"};
        case grpc::StatusCode::FAILED_PRECONDITION:
            return {412, "failed precondition"};
        case grpc::StatusCode::UNIMPLEMENTED:
            return {501, "not implemented"};
        default:
            return {500, "internal error"};
    }
}

constexpr std::string_view kDesc = "desc = ";

}  // namespace

grpc::Status apiError(grpc::StatusCode code, std::string_view reason) {
    const CodeInfo info = codeInfo(code);
    nlohmann::json body = {
        {"errorCode", info.httpCode},
        {"errorMsg", info.message},
        {"errorReason", reason},
    };
    // Replacement keeps invalid UTF-8 in a request from breaking the reply.
    return grpc::Status(
        code, std::string(kDesc) + body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string errorReason(const grpc::Status& status) {
    const std::string& message = status.error_message();
    // The last "desc = " is taken, so a reason that itself contains this text still parses;
    // parsing without exceptions turns bad JSON into a non-object, and then the whole message is
    // returned.
    const auto at = message.rfind(kDesc);
    if (at == std::string::npos) return message;
    auto body = nlohmann::json::parse(message.substr(at + kDesc.size()), nullptr, false);
    if (!body.is_object() || !body.contains("errorReason") || !body["errorReason"].is_string())
        return message;
    return body["errorReason"].get<std::string>();
}

}  // namespace devmanager
