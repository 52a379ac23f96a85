/*
 * Turns a failed gRPC status into text an administrator reads. grpcErrorDesc keeps only what
 * follows the last "desc = " and, when that text is the Manager's JSON error record, replaces it
 * with the record's reason or message. statusText rebuilds the transport's "rpc error: code = X
 * desc = Y" line from statusCodeName and the raw message. statusMentions searches that rebuilt
 * line for markers.
 */
#include "client/errors.h"

#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "text/ascii.h"

namespace kova {
namespace {

// The Manager's JSON error record, read leniently: keys match without
// regard to case and unknown keys are ignored. Anything that is not such a
// record (plain text, a mistyped field) yields nothing.
struct ErrorResponse {
    int64_t errorCode = 0;
    std::string errorMsg;
    std::string errorReason;
};

std::optional<ErrorResponse> parseErrorResponse(const std::string& text) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return std::nullopt;
    ErrorResponse record;
    // A bare JSON null counts as a record with every field empty, so grpcErrorDesc then returns an
    // empty message rather than the text "null".
    if (doc.is_null()) return record;
    if (!doc.is_object()) return std::nullopt;
    for (const auto& [key, value] : doc.items()) {
        if (value.is_null()) continue;
        if (text::equalFoldAscii(key, "errorCode")) {
            // A known key holding the wrong type rejects the whole record, and the caller keeps
            // the text unchanged; a null value was already skipped above.
            if (!value.is_number_integer()) return std::nullopt;
            record.errorCode = value.get<int64_t>();
        } else if (text::equalFoldAscii(key, "errorMsg")) {
            if (!value.is_string()) return std::nullopt;
            record.errorMsg = value.get<std::string>();
        } else if (text::equalFoldAscii(key, "errorReason")) {
            if (!value.is_string()) return std::nullopt;
            record.errorReason = value.get<std::string>();
        }
    }
    return record;
}

}  // namespace

const char* statusCodeName(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::OK:
            return "OK";
        case grpc::StatusCode::CANCELLED:
            return "Canceled";
        case grpc::StatusCode::UNKNOWN:
            return "Unknown";
        case grpc::StatusCode::INVALID_ARGUMENT:
            return "InvalidArgument";
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            return "DeadlineExceeded";
        case grpc::StatusCode::NOT_FOUND:
            return "NotFound";
        case grpc::StatusCode::ALREADY_EXISTS:
            return "AlreadyExists";
        case grpc::StatusCode::PERMISSION_DENIED:
            return "PermissionDenied";
        case grpc::StatusCode::RESOURCE_EXHAUSTED:
            return "ResourceExhausted";
        case grpc::StatusCode::FAILED_PRECONDITION:
            return "FailedPrecondition";
        case grpc::StatusCode::ABORTED:
            return "Aborted";
        case grpc::StatusCode::OUT_OF_RANGE:
            return "OutOfRange";
        case grpc::StatusCode::UNIMPLEMENTED:
            return "Unimplemented";
        case grpc::StatusCode::INTERNAL:
            return "Internal";
        case grpc::StatusCode::UNAVAILABLE:
            return "Unavailable";
        case grpc::StatusCode::DATA_LOSS:
            return "DataLoss";
        case grpc::StatusCode::UNAUTHENTICATED:
            return "Unauthenticated";
        // Codes outside the known set read as "Unknown", the same as UNKNOWN itself.
        default:
            return "Unknown";
    }
}

util::Error grpcErrorDesc(const grpc::Status& status) {
    std::string msg = status.error_message();
    // The last occurrence wins, and 7 is the length of "desc = ". For example, "a desc = b desc =
    // c" leaves "c"; text without the marker is kept whole.
    if (auto pos = msg.rfind("desc = "); pos != std::string::npos) msg = msg.substr(pos + 7);
    if (auto record = parseErrorResponse(msg)) {
        // errorReason is used when it is not empty; otherwise errorMsg is used, even when that is
        // empty too.
        msg = !record->errorReason.empty() ? record->errorReason : record->errorMsg;
    }
    return util::Error(msg);
}

util::Error grpcErrorDesc(const util::Error& error) { return error; }

std::string statusText(const grpc::Status& status) {
    return fmt::format("rpc error: code = {} desc = {}", statusCodeName(status.error_code()),
                       status.error_message());
}

// A plain substring test over the whole rebuilt line, so a marker can also match the code name or
// the "rpc error" prefix, not only the Manager's words.
bool statusMentions(const grpc::Status& status, std::initializer_list<std::string_view> markers) {
    const std::string text = statusText(status);
    for (std::string_view marker : markers) {
        if (text.find(marker) != std::string::npos) return true;
    }
    return false;
}

}  // namespace kova
