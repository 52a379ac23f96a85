// Service nodes: their configuration, state, error report and version. The
// system figures are made up from the node and the clock, as there is no
// real node to ask.
#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <set>

#include "service/service.h"
#include "service/shared/error_status.h"
#include "service/shared/lookup.h"
#include "service/shared/page_fill.h"
#include "service/shared/request_rules.h"
#include "service/shared/shared_messages.h"
#include "service/shared/words.h"

namespace devmanager {
namespace {

// Audit descriptors for the node changes; the read-only methods below record none.
constexpr Operation kUpdateNode{"update service node", words::kServiceManagement, words::kNormal};
constexpr Operation kDeleteNode{"delete service node", words::kServiceManagement, words::kMid};
constexpr Operation kNodeOnline{"set service node online", words::kServiceManagement, words::kNormal};
constexpr Operation kNodeOffline{"set service node offline", words::kServiceManagement, words::kMid};
constexpr Operation kClearErrors{"clear service node errors", words::kServiceManagement, words::kNormal};

// One sample every five minutes, in milliseconds. With kSamples at 12, the series spans 55 minutes
// from its first point to its last.
constexpr int64_t kSampleMs = 5 * 60 * 1000;
constexpr int kSamples = 12;

// Pairs the node pointer with a status, giving null with a not-found status when the id is
// unknown. Callers check ok() and return the status before dereferencing.
Lookup<ServiceNode> requireNode(Call& call, const std::string& id) {
    ServiceNode* node = call.state.serviceNode(id);
    if (!node) return {nullptr, notFoundf("service node '{}' does not exist", id)};
    return {node, grpc::Status::OK};
}

// The last hour in five-minute samples of a figure that wanders around base.
void addSeries(google::protobuf::RepeatedPtrField<pb::ServiceNode::Info::SystemStatus::DataItem>& series,
               const ServiceNode& node, std::string_view figure, double base, double swing, int64_t now) {
    // A node that is not online gets empty series, while fillNode still fills its totals.
    if (node.status != words::kOnline) return;
    // Hashing the id together with the figure name gives each node and figure its own phase, from
    // 0.00 to 6.27 radians. The same node and figure get the same phase on every call, and the
    // figures of one node do not move in step.
    const double phase =
        static_cast<double>(std::hash<std::string>{}(node.id + std::string(figure)) % 628) / 100.0;
    // Rounds now down to a sample boundary. For example, now at 7,612,345 ms gives last 7,500,000,
    // so the twelve timestamps run from 4,200 s to 7,500 s.
    const int64_t last = now / kSampleMs * kSampleMs;
    for (int i = kSamples - 1; i >= 0; --i) {
        const int64_t t = last - i * kSampleMs;
        auto* item = series.Add();
        item->set_timestamp(t / 1000);
        // The angle advances a third of a radian per sample and depends only on the sample time,
        // so a given point keeps its value across calls. Multiplying by 100, rounding and dividing
        // keeps two decimals, so 23.456 becomes 23.46.
        item->set_data(
            std::round((base + swing * std::sin(phase + static_cast<double>(t / kSampleMs) / 3.0)) * 100) /
            100);
    }
}

void fillNode(const State& state, const ServiceNode& node, int64_t now, pb::ServiceNode::Info& info) {
    info.set_id(node.id);
    info.set_status(node.status);
    info.set_sys_warning(node.sysWarning);
    // True whenever an error text is stored; ServiceNodeClearErrors empties that text.
    info.set_error_status(!node.errorInfo.empty());
    // True whenever the two version strings differ, whichever of them is newer.
    info.set_version_update(node.version != node.latestVersion);
    info.set_turn(node.status == words::kOnline);

    auto* config = info.mutable_config();
    config->set_service_name(node.name);
    config->set_service_address(node.address);
    config->set_port_range_start(node.portStart);
    config->set_port_range_end(node.portEnd);
    config->set_port_auto_change(node.portAutoChange);
    // std::set sorts and removes repeats. Two joined networks routing the same CIDR list it once,
    // and two networks sharing an algorithm give one entry in the comma-joined encrypt string.
    std::set<std::string> routed, algorithms;
    // Every stored joined id is echoed, but an id that names no stored network adds no routes or
    // algorithm.
    for (const std::string& id : node.joinedNetworks) {
        config->add_joined_networks(id);
        for (const Network& n : state.networks) {
            if (n.id != id) continue;
            routed.insert(n.routedNetworks.begin(), n.routedNetworks.end());
            algorithms.insert(n.encryption);
        }
    }
    for (const std::string& r : routed) config->add_routed_networks(r);
    config->set_mode(node.mode);
    config->set_encrypt(fmt::format("{}", fmt::join(algorithms, ",")));

    auto* sys = info.mutable_system_status();
    sys->set_hostname(node.hostname);
    sys->set_ip(node.address);
    sys->set_cores(std::to_string(node.cores));
    auto* disk = sys->mutable_total_disk();
    disk->set_unit("GB");
    disk->set_data(node.diskTotalGb);
    auto* mem = sys->mutable_total_mem();
    mem->set_unit("GB");
    mem->set_data(node.memTotalGb);
    // A warning doubles the base of cpu, load and mem, so cpu runs 30 to 50 instead of 10 to 30.
    // Disk and bandwidth ignore the warning.
    const double busy = node.sysWarning ? 2.0 : 1.0;
    addSeries(*sys->mutable_cpu(), node, "cpu", 20 * busy, 10, now);
    // Load scales with the core count: four cores without a warning give a base of 1.6 and a swing
    // of 0.8, so values run from 0.8 to 2.4.
    addSeries(*sys->mutable_load(), node, "load", 0.4 * busy * node.cores, 0.2 * node.cores, now);
    addSeries(*sys->mutable_mem(), node, "mem", 40 * busy, 5, now);
    addSeries(*sys->mutable_disk(), node, "disk", 35, 1, now);
    auto* bps = sys->mutable_bps();
    bps->set_unit("Mbps");
    addSeries(*bps->mutable_in(), node, "in", 120, 60, now);
    addSeries(*bps->mutable_out(), node, "out", 80, 40, now);
}

bool joinsAny(const ServiceNode& node, const google::protobuf::RepeatedPtrField<std::string>& networks) {
    // True when the node joined at least one of the listed networks. An empty list gives false, so
    // callers test for an empty list first.
    return std::any_of(networks.begin(), networks.end(), [&](const std::string& id) {
        return std::find(node.joinedNetworks.begin(), node.joinedNetworks.end(), id) !=
               node.joinedNetworks.end();
    });
}

grpc::Status checkUpdate(Call& call, const pb::ServiceNode::UpdateRequest& req) {
    if (auto s = rules::checkName("service node name", req.service_name()); !s.ok()) return s;
    if (auto s = rules::checkAddress("service address", req.service_address()); !s.ok()) return s;
    // Rejects a start below 1, an end above 65535, or a start after the end. So 1000-2000 and
    // 80-80 pass, while 2000-1000 fails.
    if (req.port_range_start() < 1 || req.port_range_end() > 65535 ||
        req.port_range_start() > req.port_range_end()) {
        return invalidf("invalid port range {}-{}: ports run from 1 to 65535, start first",
                        req.port_range_start(), req.port_range_end());
    }
    for (const std::string& id : req.joined_networks()) {
        if (!call.state.network(id)) return notFoundf("network '{}' does not exist", id);
    }
    return grpc::Status::OK;
}

}  // namespace

grpc::Status DevManager::ServiceNodeGetInfo(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                            pb::ServiceNode::Info* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        auto node = requireNode(call, req->id());
        if (!node.ok()) return node.status;
        fillNode(call.state, *node, call.now, *reply);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::ServiceNodeList(grpc::ServerContext* ctx, const pb::ServiceNode::ListRequest* req,
                                         pb::ServiceNode::List* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        std::vector<const ServiceNode*> matches;
        for (const ServiceNode& node : call.state.serviceNodes) {
            // A node passes when its status is among the requested ones (or none are requested),
            // it joined a requested network (or none are requested), and its name contains the
            // case-folded filter.
            const bool status =
                req->node_status().empty() || std::find(req->node_status().begin(), req->node_status().end(),
                                                        node.status) != req->node_status().end();
            if (status && (req->joined_networks().empty() || joinsAny(node, req->joined_networks())) &&
                rules::containsFolded(node.name, req->filter_name())) {
                matches.push_back(&node);
            }
        }
        fillPage(*reply, req->page(), req->page_size(), matches, [&](const ServiceNode* node) {
            fillNode(call.state, *node, call.now, *reply->add_service_nodes());
        });
        for (const Network& n : call.state.networks)
            addFilter(*reply->mutable_filter_networks(), n.id, n.name);
        // Status options come from words::kNodeStates, with each value shown as its own label.
        for (std::string_view s : words::kNodeStates) addFilter(*reply->mutable_filter_status(), s, s);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::ServiceNodeUpdate(grpc::ServerContext* ctx,
                                           const pb::ServiceNode::UpdateRequest* req, pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kUpdateNode, req->service_node_id());
        auto node = requireNode(call, req->service_node_id());
        if (!node.ok()) return node.status;
        // The request carries the whole configuration.
        if (auto s = checkUpdate(call, *req); !s.ok()) return s;
        node->name = req->service_name();
        node->address = req->service_address();
        node->portStart = req->port_range_start();
        node->portEnd = req->port_range_end();
        node->portAutoChange = req->port_auto_change();
        node->joinedNetworks.assign(req->joined_networks().begin(), req->joined_networks().end());
        // Recorded after the write, so the audit entry carries the new name.
        call.auditDetail("name " + node->name);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::ServiceNodeDelete(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                           pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kDeleteNode, req->id());
        auto node = requireNode(call, req->id());
        if (!node.ok()) return node.status;
        // The name is recorded before the erase, since node points into serviceNodes.
        call.auditDetail("name " + node->name);
        // No network needs updating, because a node's membership lives in its own joinedNetworks,
        // which is erased with it.
        std::erase_if(call.state.serviceNodes, [&](const ServiceNode& n) { return n.id == req->id(); });
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::ServiceNodeSetOnline(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                              pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kNodeOnline, req->id());
        auto node = requireNode(call, req->id());
        if (!node.ok()) return node.status;
        // A stored error blocks going online, so ServiceNodeClearErrors must run first. Going
        // offline has no such rule.
        if (!node->errorInfo.empty())
            return refused("the service node reports an error; clear it before going online");
        node->status = std::string(words::kOnline);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::ServiceNodeSetOffline(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                               pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kNodeOffline, req->id());
        auto node = requireNode(call, req->id());
        if (!node.ok()) return node.status;
        node->status = std::string(words::kOffline);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::ServiceNodeGetErrorInfo(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                                 pb::ServiceNode::ErrorInfo* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        auto node = requireNode(call, req->id());
        if (!node.ok()) return node.status;
        reply->set_info(node->errorInfo);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::ServiceNodeClearErrors(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                                pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kClearErrors, req->id());
        auto node = requireNode(call, req->id());
        if (!node.ok()) return node.status;
        // Only the text is cleared and the status is left as it was, so an offline node stays
        // offline until ServiceNodeSetOnline succeeds.
        node->errorInfo.clear();
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::ServiceNodeGetVersionInfo(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                                   pb::Version* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        auto node = requireNode(call, req->id());
        if (!node.ok()) return node.status;
        reply->set_current_version(node->version);
        reply->set_latest_version(node->latestVersion);
        // With equal versions the reply holds just the two versions, and need_update keeps its
        // default.
        if (node->version == node->latestVersion) return grpc::Status::OK;
        reply->set_need_update(true);
        reply->add_features("faster tunnel re-keying");
        reply->add_features("node health report every minute");
        // Each call appends one step, so the steps reach the client in the order they are written
        // below.
        auto step = [&](std::string title, std::string content, std::string bash) {
            auto* s = reply->add_steps();
            s->set_title(std::move(title));
            s->set_content(std::move(content));
            s->set_bash(std::move(bash));
        };
        step("Stop the node service", "Connections move to the other nodes of its networks.",
             "systemctl stop kova-node");
        step("Install the new version", "",
             fmt::format("kova-node upgrade --version {}", node->latestVersion));
        step("Start the node service", "", "systemctl start kova-node");
        reply->add_notices("Development Manager: nothing is installed; the steps are examples.");
        return grpc::Status::OK;
    });
}

}  // namespace devmanager
