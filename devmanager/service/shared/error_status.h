// Failures as gRPC statuses whose message ends in "desc = " and a JSON
// ErrorResponse {"errorCode","errorMsg","errorReason"}, the form clients cut
// out of the status text. errorCode follows the HTTP code of the failure.
#pragma once

#include <fmt/format.h>
#include <grpcpp/support/status.h>

#include <string>
#include <string_view>

namespace devmanager {

grpc::Status apiError(grpc::StatusCode code, std::string_view reason);

inline grpc::Status invalid(std::string_view reason) {
    return apiError(grpc::StatusCode::INVALID_ARGUMENT, reason);
}
inline grpc::Status notFound(std::string_view reason) {
    return apiError(grpc::StatusCode::NOT_FOUND, reason);
}
inline grpc::Status conflict(std::string_view reason) {
    return apiError(grpc::StatusCode::ALREADY_EXISTS, reason);
}
inline grpc::Status unauthenticated(std::string_view reason) {
    return apiError(grpc::StatusCode::UNAUTHENTICATED, reason);
}
inline grpc::Status denied(std::string_view reason) {
    return apiError(grpc::StatusCode::PERMISSION_DENIED, reason);
}
inline grpc::Status refused(std::string_view reason) {
    return apiError(grpc::StatusCode::FAILED_PRECONDITION, reason);
}
inline grpc::Status internal(std::string_view reason) { return apiError(grpc::StatusCode::INTERNAL, reason); }

// fmt-style variants: invalidf("network '{}' already exists", name).
template <typename... Args>
grpc::Status invalidf(fmt::format_string<Args...> f, Args&&... args) {
    return invalid(fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
grpc::Status notFoundf(fmt::format_string<Args...> f, Args&&... args) {
    return notFound(fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
grpc::Status conflictf(fmt::format_string<Args...> f, Args&&... args) {
    return conflict(fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
grpc::Status deniedf(fmt::format_string<Args...> f, Args&&... args) {
    return denied(fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
grpc::Status refusedf(fmt::format_string<Args...> f, Args&&... args) {
    return refused(fmt::format(f, std::forward<Args>(args)...));
}

// The errorReason of a status built by apiError, for audit details; the
// whole message for any other status.
std::string errorReason(const grpc::Status& status);

}  // namespace devmanager
