// What every command receives from its caller: the Manager connection, the
// token store and the I/O streams. The entry point passes the process's
// own, the connection made on the first call; tests pass a connection to a
// fake Manager, a temporary store and string streams.
#pragma once

#include <iosfwd>

#include "client/connection.h"
#include "client/token_store.h"

namespace kova {

struct App {
    LazyConnection& manager;
    const TokenStore& tokens;
    std::istream& in;
    std::ostream& out;
};

}  // namespace kova
