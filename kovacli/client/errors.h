// Failed calls translated into the words an administrator reads.
#pragma once

#include <grpcpp/support/status.h>

#include <string>

#include "util/error.h"

namespace kova {

// The Manager's own description of a failed call: the text after the last
// "desc = ", or the errorReason/errorMsg of the JSON error record in it.
util::Error grpcErrorDesc(const grpc::Status& status);
// Errors that are not call statuses pass unchanged.
util::Error grpcErrorDesc(const util::Error& error);

// A failed call as the transport reports it: "rpc error: code = X desc = Y".
std::string statusText(const grpc::Status& status);

}  // namespace kova
