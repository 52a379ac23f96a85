// The yardstick of bench/startup.sh: about the least a C++ program can do to
// make one call of the Manager: a channel, one unary call, one line out.
#include <grpcpp/grpcpp.h>

#include <cstdio>

#include "manager/web-manager/api.grpc.pb.h"

namespace pb = manager::v25::web_manager;

int main() {
    auto stub =
        pb::KovaManager::NewStub(grpc::CreateChannel("localhost:7926", grpc::InsecureChannelCredentials()));
    grpc::ClientContext context;
    pb::WebManager::GlobalConfig config;
    const grpc::Status status = stub->ManagerGetConfiguration(&context, pb::Empty(), &config);
    if (!status.ok()) {
        std::fprintf(stderr, "%s\n", status.error_message().c_str());
        return 1;
    }
    std::printf("Device ID: %s\n", config.device_id().c_str());
    return 0;
}
