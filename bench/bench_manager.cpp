// A Manager for the benchmark scripts, on localhost:7926: answers the
// configuration call, network and audit-log pages of as many rows as the
// request's page size asks for, and an audit export of 20 MiB. It checks no
// token. Replies are built once per size, so the time measured is the
// client's, not the server's.
//
//   bench_manager [address]
#include <grpcpp/grpcpp.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "manager/web-manager/api.grpc.pb.h"
#include "sample_pages.h"

namespace {

namespace pb = manager::v25::web_manager;

// Pages by size, built on first use.
template <typename Page>
class PageCache {
public:
    explicit PageCache(Page (*build)(std::size_t)) : build_(build) {}

    void copyTo(std::size_t rows, Page* reply) {
        std::lock_guard lock(mu_);
        auto it = pages_.find(rows);
        if (it == pages_.end()) it = pages_.emplace(rows, build_(rows)).first;
        reply->CopyFrom(it->second);
    }

private:
    Page (*build_)(std::size_t);
    std::mutex mu_;
    std::map<std::size_t, Page> pages_;
};

class BenchManager final : public pb::KovaManager::Service {
public:
    grpc::Status ManagerGetConfiguration(grpc::ServerContext*, const pb::Empty*,
                                         pb::WebManager::GlobalConfig* reply) override {
        reply->set_device_limit_min(1);
        reply->set_device_limit_max(10);
        reply->set_device_id("bench-manager");
        return grpc::Status::OK;
    }

    grpc::Status NetworkList(grpc::ServerContext*, const pb::Network::ListRequest* request,
                             pb::Network::List* reply) override {
        networks_.copyTo(request->page_size(), reply);
        return grpc::Status::OK;
    }

    grpc::Status AuditListLogs(grpc::ServerContext*, const pb::Audit::Log::ListRequest* request,
                               pb::Audit::Log::List* reply) override {
        logs_.copyTo(request->page_size(), reply);
        return grpc::Status::OK;
    }

    grpc::Status AuditExportLogs(grpc::ServerContext*, const pb::Audit::Log::ListRequest*,
                                 pb::Audit::Log::ExportResult* reply) override {
        exports_.copyTo(kExportBytes, reply);
        return grpc::Status::OK;
    }

private:
    static constexpr std::size_t kExportBytes = 20u << 20;

    PageCache<pb::Network::List> networks_{bench::networkPage};
    PageCache<pb::Audit::Log::List> logs_{bench::auditLogPage};
    PageCache<pb::Audit::Log::ExportResult> exports_{bench::auditExport};
};

}  // namespace

int main(int argc, char** argv) {
    const std::string address = argc > 1 ? argv[1] : "localhost:7926";
    BenchManager service;
    grpc::ServerBuilder builder;
    builder.AddListeningPort(address, grpc::InsecureServerCredentials());
    builder.RegisterService(&service);
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server) {
        std::fprintf(stderr, "bench_manager: cannot listen on %s\n", address.c_str());
        return 1;
    }
    std::printf("bench_manager listening on %s\n", address.c_str());
    std::fflush(stdout);
    server->Wait();
}
