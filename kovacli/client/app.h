// What every command receives from its caller: the Manager connection, the
// token store and the I/O streams. The entry point passes the process's
// own, the connection made on the first call; tests pass a connection to a
// fake Manager, a temporary store and string streams.
#pragma once

#include <functional>
#include <iosfwd>

#include "client/connection.h"
#include "client/token_store.h"
#include "util/error.h"

namespace kova {

struct App {
    LazyConnection& manager;
    const TokenStore& tokens;
    std::istream& in;
    std::ostream& out;
    // Set when out passes through a filter of the command's (--jq): the
    // filter's failure. It outranks the command's own error, which at most
    // tells of the writes the failed filter refused, unless the command took
    // it into that error (takeOutputFailure).
    std::function<util::Status()> outputFailure = nullptr;
    bool outputFailureTaken = false;
    // The exit status of a command that succeeds: 0, or what a command
    // tells scripts by its status alone (state plan: 2, changes to make).
    int successStatus = 0;

    // The filter's failure, once: for the one that tells it.
    util::Status takeOutputFailure() {
        if (!outputFailure || outputFailureTaken) return {};
        util::Status failure = outputFailure();
        outputFailureTaken = !failure.ok();
        return failure;
    }
};

}  // namespace kova
