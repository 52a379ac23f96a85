// The gRPC server around the DevManager service.
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>

#include "options.h"
#include "service/service.h"
#include "state/store.h"
#include "util/error.h"

namespace devmanager {

class DevServer {
public:
    // Serves the store on listen (port 0 picks one).
    static util::Result<std::unique_ptr<DevServer>> start(Store& store, const ListenAddress& listen,
                                                          const Settings& settings, Clock clock);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    int port() const { return port_; }
    // Stops accepting calls and waits for the running ones.
    void shutdown();

private:
    DevServer() = default;

    std::unique_ptr<DevManager> service_;
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
};

}  // namespace devmanager
