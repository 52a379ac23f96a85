// Calling the Manager: one template per context kind, so a command names
// the method, its request and its own failure words and nothing else. Each
// takes a Deadline last: exempt only for a call whose reply must not be lost.
#pragma once

#include <grpcpp/grpcpp.h>

#include <string_view>

#include "client/app.h"
#include "client/connection.h"
#include "client/errors.h"
#include "client/token_store.h"
#include "util/error.h"

namespace kova {

// The one way to the Manager: a call authorised with accessToken (none:
// no "authorization" pair), its status as gRPC reports it and whether it
// left. For commands that read the Manager's raw words before translating
// them.
template <typename Req, typename Resp>
CallStatus callForStatus(App& app, const std::string* accessToken, Method<Req, Resp> method,
                         const Req& request, Resp& reply, Deadline deadline = Deadline::bounded) {
    grpc::ClientContext context;
    if (accessToken) {
        if (grpc::Status refused = setAuthorization(context, *accessToken); !refused.ok()) return {refused};
    }
    return app.manager.call(context, method, request, &reply, deadline);
}

// The same, a failure becoming "<failure>: <desc>".
template <typename Req, typename Resp>
util::Result<Resp> callWith(App& app, const std::string* accessToken, Method<Req, Resp> method,
                            const Req& request, std::string_view failure,
                            Deadline deadline = Deadline::bounded) {
    Resp reply;
    grpc::Status status = callForStatus(app, accessToken, method, request, reply, deadline);
    if (!status.ok()) return util::errorf("{}: {}", failure, grpcErrorDesc(status));
    return reply;
}

// A call authorised with the given access token.
template <typename Req, typename Resp>
util::Result<Resp> callWithToken(App& app, const std::string& accessToken, Method<Req, Resp> method,
                                 const Req& request, std::string_view failure,
                                 Deadline deadline = Deadline::bounded) {
    return callWith(app, &accessToken, method, request, failure, deadline);
}

// The usual pattern: load the stored tokens (their error passes unchanged),
// then call with the access token.
template <typename Req, typename Resp>
util::Result<Resp> callAuthorized(App& app, Method<Req, Resp> method, const Req& request,
                                  std::string_view failure, Deadline deadline = Deadline::bounded) {
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    return callWithToken(app, tokens->accessToken, method, request, failure, deadline);
}

// The usual pattern, except that a failed call's status comes back
// untranslated: some commands look at the Manager's raw words first. The
// error is the token store's.
template <typename Req, typename Resp>
util::Result<CallStatus> callAuthorizedForStatus(App& app, Method<Req, Resp> method, const Req& request,
                                                 Resp& reply) {
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    return callForStatus(app, &tokens->accessToken, method, request, reply);
}

// A call without metadata, for commands used before signing in.
template <typename Req, typename Resp>
util::Result<Resp> callBare(App& app, Method<Req, Resp> method, const Req& request, std::string_view failure,
                            Deadline deadline = Deadline::bounded) {
    return callWith(app, nullptr, method, request, failure, deadline);
}

}  // namespace kova
