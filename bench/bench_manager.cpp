// A Manager for the benchmark scripts, on localhost:7926: answers the
// configuration call, the pages of a list of 40,000 networks and of an
// audit log of 300,000 entries, and an audit export of 20 MiB. It checks no
// token. Replies are built once per page and size, so the time measured is
// the client's, not the server's.
//
//   bench_manager [address]
#include <grpcpp/grpcpp.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "manager/web-manager/api.grpc.pb.h"
#include "sample_pages.h"

namespace {

namespace pb = manager::v25::web_manager;

// Enough for `network list --all` to walk 80 pages of 500.
constexpr std::size_t kNetworks = 40'000;
// Enough for `audit log --all` to need hundreds of MiB held at once.
constexpr std::size_t kAuditEntries = 300'000;

// Pages by page number and size, built on first use.
template <typename Page>
class PageCache {
public:
    using Build = Page (*)(std::size_t page, std::size_t size);
    explicit PageCache(Build build) : build_(build) {}

    void copyTo(std::size_t page, std::size_t size, Page* reply) {
        std::lock_guard lock(mu_);
        const std::pair key(page, size);
        auto it = pages_.find(key);
        if (it == pages_.end()) it = pages_.emplace(key, build_(page, size)).first;
        reply->CopyFrom(it->second);
    }

private:
    Build build_;
    std::mutex mu_;
    std::map<std::pair<std::size_t, std::size_t>, Page> pages_;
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
        networks_.copyTo(request->page(), request->page_size(), reply);
        return grpc::Status::OK;
    }

    grpc::Status AuditListLogs(grpc::ServerContext*, const pb::Audit::Log::ListRequest* request,
                               pb::Audit::Log::List* reply) override {
        logs_.copyTo(request->page(), request->page_size(), reply);
        return grpc::Status::OK;
    }

    grpc::Status AuditExportLogs(grpc::ServerContext*, const pb::Audit::Log::ListRequest*,
                                 pb::Audit::Log::ExportResult* reply) override {
        exports_.copyTo(1, kExportBytes, reply);
        return grpc::Status::OK;
    }

    // Every user is accepted and none is kept: `user import` is measured
    // against a loop of `user create`.
    grpc::Status UserCreate(grpc::ServerContext*, const pb::User::CreateRequest*, pb::Empty*) override {
        return grpc::Status::OK;
    }

private:
    static constexpr std::size_t kExportBytes = 20u << 20;

    PageCache<pb::Network::List> networks_{
        [](std::size_t page, std::size_t size) { return bench::networkListPage(kNetworks, page, size); }};
    PageCache<pb::Audit::Log::List> logs_{[](std::size_t page, std::size_t size) {
        return bench::auditLogListPage(kAuditEntries, page, size);
    }};
    PageCache<pb::Audit::Log::ExportResult> exports_{
        [](std::size_t, std::size_t bytes) { return bench::auditExport(bytes); }};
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
