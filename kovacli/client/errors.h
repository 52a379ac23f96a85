// Failed calls translated into the words an administrator reads.
#pragma once

#include <grpcpp/support/status.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "util/error.h"

namespace kova {

// The Manager's own description of a failed call: the text after the last
// "desc = ", or the errorReason/errorMsg of the JSON error record in it.
util::Error grpcErrorDesc(const grpc::Status& status);
// Errors that are not call statuses pass unchanged.
util::Error grpcErrorDesc(const util::Error& error);

// The code's name as the transport writes it: "OK", "Unavailable", ...
const char* statusCodeName(grpc::StatusCode code);

// A failed call as the transport reports it: "rpc error: code = X desc = Y".
std::string statusText(const grpc::Status& status);

// Whether statusText(status) names any of markers; the Manager words its
// password-policy refusals this way.
bool statusMentions(const grpc::Status& status, std::initializer_list<std::string_view> markers);

}  // namespace kova
