// KOVACLI_DEBUG=1: one line on standard error per Manager call when it
// ends, for problem reports. The line names the method, the wall time, the
// status code and the request and reply sizes; never a token, a password,
// a code or any content of the messages.
#pragma once

#include <grpcpp/support/client_interceptor.h>

#include <memory>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace kova {

// Whether $KOVACLI_DEBUG asks for the trace: "1" yes; unset, empty or "0"
// no; anything else is refused.
util::Result<bool> callTraceWanted();

// "kovacli: NetworkList 1.8 ms OK request 6 B reply 3412 B"
std::string callTraceLine(std::string_view methodPath, double milliseconds, std::string_view code,
                          std::size_t requestBytes, std::size_t replyBytes);

// The interceptors a traced channel is created with.
std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> callTraceInterceptors();

}  // namespace kova
