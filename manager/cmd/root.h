// The Manager connection, error translation and the command tree.
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>
#include <ostream>
#include <string>

#include "cli/command.h"
#include "manager/cmd/app.h"
#include "util/error.h"

namespace kova {

constexpr const char* kManagerTarget = "localhost:7926";
constexpr const char* kCliVersion = "25.10.111";

// gRPC's and protobuf's own log lines must never reach the terminal: the one
// error line is ours.
void silenceGrpcLogging();

// Creates the Manager client (three attempts, printing each failure to out).
// The channel connects lazily, on the first call.
util::Result<std::unique_ptr<ManagerClient>> NewClient(std::ostream& out);
util::Result<std::unique_ptr<ManagerClient>> initConn(const std::string& target, std::ostream& out);

// The Manager's own description of a failed call: the text after the last
// "desc = ", or the errorReason/errorMsg of the JSON error record in it.
util::Error GetGRPCErrorDesc(const grpc::Status& status);
// Errors that are not call statuses pass unchanged.
util::Error GetGRPCErrorDesc(const util::Error& error);

// A failed call as the transport reports it: "rpc error: code = X desc = Y".
std::string statusText(const grpc::Status& status);

// Attaches the "authorization" pair: the token exactly as stored. gRPC
// carries only printable ASCII there and aborts the process on anything
// else, so such a token is refused with a status that callers treat like a
// failed call.
[[nodiscard]] grpc::Status setAuthorization(grpc::ClientContext& context, const std::string& token);

// The whole tree: root, groups and every leaf command.
std::unique_ptr<cli::Command> newRootCmd(App& app);

}  // namespace kova
