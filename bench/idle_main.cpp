// The floor of bench/startup.sh: a program linked like kovacli, with the
// gRPC stack and the Manager's generated code, that only starts and exits.
// The branch it never takes (it is run without arguments) is what links the
// stack in, with its static initialisers, as kovacli's calls do.
#include <grpcpp/grpcpp.h>

#include "manager/web-manager/api.grpc.pb.h"

namespace pb = manager::v25::web_manager;

int main(int argc, char** argv) {
    if (argc > 1) {
        auto stub =
            pb::KovaManager::NewStub(grpc::CreateChannel(argv[1], grpc::InsecureChannelCredentials()));
        grpc::ClientContext context;
        pb::WebManager::GlobalConfig config;
        return stub->ManagerGetConfiguration(&context, pb::Empty(), &config).ok() ? 0 : 1;
    }
    return 0;
}
