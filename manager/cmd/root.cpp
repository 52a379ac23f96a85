/*
 * Builds the command tree and the plumbing its commands share: an insecure gRPC channel to the
 * local Manager with retries, translation of failed call statuses into short messages, and a check
 * on the authorization header. newRootCmd creates the root and each group, hands each group to its
 * add function, and puts the info commands directly on the root. GetGRPCErrorDesc strips the
 * transport framing and, when the rest is the Manager's JSON error record, prefers its reason over
 * its message. silenceGrpcLogging swaps in log handlers that discard everything, so only log lines
 * emitted after it runs are dropped.
 */
#include "manager/cmd/root.h"

#include <grpc/grpc.h>
#include <google/protobuf/stubs/logging.h>
#include <grpc/support/log.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "manager/cmd/commands.h"

namespace kova {
namespace {

// These have the signatures gRPC and protobuf require for log handlers, and they ignore every
// argument.
void discardGrpcLog(gpr_log_func_args*) {}
void discardProtobufLog(google::protobuf::LogLevel, const char*, int, const std::string&) {}

// Group commands carry only names and help text. No run function is set here.
std::unique_ptr<cli::Command> group(const char* use, const char* shortText, const char* longText) {
    return std::make_unique<cli::Command>(use, shortText, longText);
}

// Two strings match when they have equal length and every byte is equal after lowercasing. Bytes
// go through unsigned char so values above 127 never reach tolower as negatives. For example
// "ErrorCode" matches "errorcode" but not "errorCodes".
bool equalFoldAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The Manager's JSON error record, read leniently: keys match without
// regard to case and unknown keys are ignored. Anything that is not such a
// record (plain text, a mistyped field) yields nothing.
struct ErrorResponse {
    // Defaults stay in place for keys that are absent or null: 0 for the code and empty strings
    // for the two texts.
    int64_t ErrorCode = 0;
    std::string ErrorMsg;
    std::string ErrorReason;
};

std::optional<ErrorResponse> parseErrorResponse(const std::string& text) {
    // Parsing never throws. Invalid JSON comes back as a discarded value, which gives nullopt.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return std::nullopt;
    ErrorResponse record;
    // A bare JSON null counts as a record with every field empty. GetGRPCErrorDesc then turns a
    // description of just "null" into an empty message.
    if (doc.is_null()) return record;
    if (!doc.is_object()) return std::nullopt;
    // Keys are checked in the object's iteration order, so when two keys differ only in case, the
    // one iterated last wins. Unknown keys are skipped. For {"errorMsg":"bad","x":1}, ErrorMsg
    // becomes "bad".
    for (const auto& [key, value] : doc.items()) {
        if (value.is_null()) continue;
        if (equalFoldAscii(key, "errorCode")) {
            // Only integer JSON numbers are accepted, so 1.5 or "3" under errorCode rejects the
            // whole record, not just that field.
            if (!value.is_number_integer()) return std::nullopt;
            record.ErrorCode = value.get<int64_t>();
        } else if (equalFoldAscii(key, "errorMsg")) {
            if (!value.is_string()) return std::nullopt;
            record.ErrorMsg = value.get<std::string>();
        } else if (equalFoldAscii(key, "errorReason")) {
            if (!value.is_string()) return std::nullopt;
            record.ErrorReason = value.get<std::string>();
        }
    }
    return record;
}

// These are the names statusText prints for each code. Any code not listed prints "Unknown".
const char* codeName(grpc::StatusCode code) {
    switch (code) {
    case grpc::StatusCode::OK: return "OK";
    case grpc::StatusCode::CANCELLED: return "Canceled";
    case grpc::StatusCode::UNKNOWN: return "Unknown";
    case grpc::StatusCode::INVALID_ARGUMENT: return "InvalidArgument";
    case grpc::StatusCode::DEADLINE_EXCEEDED: return "DeadlineExceeded";
    case grpc::StatusCode::NOT_FOUND: return "NotFound";
    case grpc::StatusCode::ALREADY_EXISTS: return "AlreadyExists";
    case grpc::StatusCode::PERMISSION_DENIED: return "PermissionDenied";
    case grpc::StatusCode::RESOURCE_EXHAUSTED: return "ResourceExhausted";
    case grpc::StatusCode::FAILED_PRECONDITION: return "FailedPrecondition";
    case grpc::StatusCode::ABORTED: return "Aborted";
    case grpc::StatusCode::OUT_OF_RANGE: return "OutOfRange";
    case grpc::StatusCode::UNIMPLEMENTED: return "Unimplemented";
    case grpc::StatusCode::INTERNAL: return "Internal";
    case grpc::StatusCode::UNAVAILABLE: return "Unavailable";
    case grpc::StatusCode::DATA_LOSS: return "DataLoss";
    case grpc::StatusCode::UNAUTHENTICATED: return "Unauthenticated";
    default: return "Unknown";
    }
}

}  // namespace

void silenceGrpcLogging() {
    // This replaces gRPC's log sink for the whole process, not just for one channel.
    gpr_set_log_function(discardGrpcLog);
    // Protobuf complains the same way about a reply it cannot decode.
    google::protobuf::SetLogHandler(discardProtobufLog);
}

util::Result<std::unique_ptr<ManagerClient>> initConn(const std::string& target, std::ostream& out) {
    grpc::ChannelArguments args;
    // Sends a keepalive ping every 10 s, waits 1 s for the acknowledgement, and keeps pinging even
    // when no call is in flight.
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 10'000);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 1'000);
    args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    // A plaintext channel with no TLS credentials.
    auto channel = grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args);
    if (!channel) {
        util::Error error("failed to create channel to " + target);
        out << "grpc init error " << error.message() << '\n';
        return error;
    }
    // The stub is wrapped in a unique_ptr, and the caller owns the client.
    return std::unique_ptr<ManagerClient>(pb::KovaManager::NewStub(channel));
}

util::Result<std::unique_ptr<ManagerClient>> NewClient(std::ostream& out) {
    std::optional<util::Error> lastError;
    // There are three attempts. A failure sleeps 2 s, even after the last attempt, so three
    // failures take about 6 s before the last error is returned. lastError is set on every failed
    // pass, so it holds a value whenever the loop ends.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        auto client = initConn(kManagerTarget, out);
        if (client.ok()) {
            // Let the transport settle before the first call.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return client;
        }
        out << "Connection attempt " << attempt << " failed: " << client.error().message() << '\n';
        lastError = client.error();
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    return *lastError;
}

util::Error GetGRPCErrorDesc(const grpc::Status& status) {
    // Example: "rpc error: code = Unknown desc = {"errorCode":3,"errorMsg":"x","errorReason":""}"
    // reduces to the JSON text, then to "x", because the reason is empty. Plain text after the
    // marker is kept as it is.
    std::string msg = status.error_message();
    // rfind picks the last marker, so nested wrappers are peeled down to the innermost
    // description. 7 is the length of "desc = ".
    if (auto pos = msg.rfind("desc = "); pos != std::string::npos) msg = msg.substr(pos + 7);
    if (auto record = parseErrorResponse(msg)) {
        // A non-empty reason wins. Otherwise the message is used, even if it is empty.
        msg = !record->ErrorReason.empty() ? record->ErrorReason : record->ErrorMsg;
    }
    return util::Error(msg);
}

// Errors that did not come from a call status are returned unchanged.
util::Error GetGRPCErrorDesc(const util::Error& error) { return error; }

std::string statusText(const grpc::Status& status) {
    // Prints the full error_message, which is not stripped the way GetGRPCErrorDesc strips it.
    return fmt::format("rpc error: code = {} desc = {}", codeName(status.error_code()), status.error_message());
}

grpc::Status setAuthorization(grpc::ClientContext& context, const std::string& token) {
    // The slice borrows the token's bytes without copying. It is only used for the check, while
    // the token is still alive.
    const grpc_slice value = grpc_slice_from_static_buffer(token.data(), token.size());
    // The token is checked before AddMetadata, because gRPC aborts the process on an illegal
    // header value.
    if (!grpc_header_nonbin_value_is_legal(value)) {
        return {grpc::StatusCode::INTERNAL,
                "the access token contains characters that cannot be sent (only printable ASCII is allowed)"};
    }
    context.AddMetadata("authorization", token);
    return grpc::Status::OK;
}

// The version command goes first, then each group in a fixed order, then the info commands.
// addCommand returns the child it added, so each group can be filled in place after it is
// attached.
std::unique_ptr<cli::Command> newRootCmd(App& app) {
    auto root = group("kovacli", "User management CLI",
                      "A CLI application for managing users, authentication, and related operations.");
    root->addCommand(newVersionCmd(app));

    auto& user = root->addCommand(group(
        "user", "Manage users",
        "Commands for managing regular users including listing, deleting and batch creating"));
    addUserCommands(user, app);

    auto& auth = root->addCommand(group(
        "auth", "Manage authentication",
        "Commands for authentication related operations including login, logout, bind/unbind email, etc"));
    addAuthCommands(auth, app);

    auto& device = root->addCommand(
        group("device", "Manage devices", "Commands for managing devices, including unbind, rename, list"));
    addDeviceCommands(device, app);

    auto& userGroup = root->addCommand(group(
        "user-group", "Manage user groups",
        "Commands for managing user groups including creating, deleting, listing and updating groups"));
    addUserGroupCommands(userGroup, app);

    auto& network = root->addCommand(group(
        "network", "Manage networks",
        "Commands for managing networks, including creating, deleting, listing and add/remove server"));
    addNetworkCommands(network, app);

    auto& networkGroup = root->addCommand(group(
        "network-group", "Manage network groups",
        "Commands for managing network groups, including creating, deleting ,listing, updating and add/remove network"));
    addNetworkGroupCommands(networkGroup, app);

    auto& serviceNode = root->addCommand(group(
        "service-node", "Manage service nodes",
        "Commands for managing service nodes, including creating, deleting ,listing, updating and turn on/off"));
    addServiceNodeCommands(serviceNode, app);

    auto& audit = root->addCommand(group(
        "audit", "Manage log audit", "Commands for managing log audit, including overview and event/user/..."));
    addAuditCommands(audit, app);

    // The info commands go straight onto the root, after all the groups.
    addManagerInfoCommands(*root, app);
    return root;
}

}  // namespace kova
