#include "server.h"

#include <chrono>
#include <string>

namespace devmanager {

util::Result<std::unique_ptr<DevServer>> DevServer::start(Store& store, const ListenAddress& listen,
                                                          const Settings& settings, Clock clock) {
    const std::string address = listen.text();
    std::unique_ptr<DevServer> server(new DevServer());
    server->service_ = std::make_unique<DevManager>(store, settings, std::move(clock));

    grpc::ServerBuilder builder;
    builder.AddListeningPort(address, grpc::InsecureServerCredentials(), &server->port_);
    builder.RegisterService(server->service_.get());
    // kovacli pings every 10 seconds, also between calls; a server that
    // found that too often would drop its connection.
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 5000);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, 0);
    // Without this a second server would share the port with the first.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    server->server_ = builder.BuildAndStart();
    if (!server->server_ || server->port_ == 0) {
        return util::errorf("cannot listen on {} (is another Manager running there?)", address);
    }
    return server;
}

DevServer::~DevServer() { shutdown(); }

void DevServer::shutdown() {
    // Calls are short; a second is plenty for running ones, and the deadline
    // keeps idle client connections from holding the stop up.
    if (server_) server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
}

}  // namespace devmanager
