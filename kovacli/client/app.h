// What every command receives from its caller: the Manager client, the
// token store and the I/O streams. The entry point passes the process's
// own; tests pass a stub client, a temporary store and string streams.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "client/token_store.h"
#include "manager/web-manager/api.grpc.pb.h"

namespace kova {

namespace pb = manager::v25::web_manager;
using ManagerClient = pb::KovaManager::StubInterface;

struct App {
    ManagerClient& client;
    const TokenStore& tokens;
    std::istream& in;
    std::ostream& out;
    // The process's whole argument vector (some checks look at the raw words).
    std::vector<std::string> argv;
};

}  // namespace kova
