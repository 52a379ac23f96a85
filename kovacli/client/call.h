// Calling the Manager: one template per context kind, so a command names
// the method, its request and its own failure words and nothing else.
#pragma once

#include <grpcpp/grpcpp.h>

#include <string_view>

#include "client/app.h"
#include "client/connection.h"
#include "client/errors.h"
#include "client/token_store.h"
#include "util/error.h"

namespace kova {

template <typename Req, typename Resp>
using Method = grpc::Status (ManagerClient::*)(grpc::ClientContext*, const Req&, Resp*);

// Calls method on the given context; a failure becomes "<failure>: <desc>".
template <typename Req, typename Resp>
util::Result<Resp> callWithContext(App& app, grpc::ClientContext& context, Method<Req, Resp> method,
                                   const Req& request, std::string_view failure) {
    Resp reply;
    grpc::Status status = (app.client.*method)(&context, request, &reply);
    if (!status.ok()) return util::errorf("{}: {}", failure, grpcErrorDesc(status));
    return reply;
}

// A call authorised with the given access token.
template <typename Req, typename Resp>
util::Result<Resp> callWithToken(App& app, const std::string& accessToken, Method<Req, Resp> method,
                                 const Req& request, std::string_view failure) {
    grpc::ClientContext context;
    if (grpc::Status refused = setAuthorization(context, accessToken); !refused.ok()) {
        return util::errorf("{}: {}", failure, grpcErrorDesc(refused));
    }
    return callWithContext(app, context, method, request, failure);
}

// The usual pattern: load the stored tokens (their error passes unchanged),
// then call with the access token.
template <typename Req, typename Resp>
util::Result<Resp> callAuthorized(App& app, Method<Req, Resp> method, const Req& request,
                                  std::string_view failure) {
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return tokens.error();
    return callWithToken(app, tokens->accessToken, method, request, failure);
}

// A call without metadata, for commands used before signing in.
template <typename Req, typename Resp>
util::Result<Resp> callBare(App& app, Method<Req, Resp> method, const Req& request,
                            std::string_view failure) {
    grpc::ClientContext context;
    return callWithContext(app, context, method, request, failure);
}

}  // namespace kova
