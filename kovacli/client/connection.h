// The Manager connection: the channel and client stub, the authorization
// metadata, and gRPC's own logging kept off the terminal.
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>
#include <ostream>
#include <string>

#include "client/app.h"
#include "util/error.h"

namespace kova {

constexpr const char* kDefaultManagerAddress = "localhost:7926";

// Where the Manager listens: $KOVACLI_MANAGER_ADDRESS (host:port) when set
// and not empty, else localhost:7926.
std::string managerAddress();

// gRPC's and protobuf's own log lines must never reach the terminal: the one
// error line is ours.
void silenceGrpcLogging();

// Creates the Manager client (three attempts, printing each failure to out).
// The channel connects lazily, on the first call.
util::Result<std::unique_ptr<ManagerClient>> newClient(std::ostream& out);
util::Result<std::unique_ptr<ManagerClient>> initConn(const std::string& target, std::ostream& out);

// Attaches the "authorization" pair: the token exactly as stored. gRPC
// carries only printable ASCII there and aborts the process on anything
// else, so such a token is refused with a status that callers treat like a
// failed call.
[[nodiscard]] grpc::Status setAuthorization(grpc::ClientContext& context, const std::string& token);

}  // namespace kova
