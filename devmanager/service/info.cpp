// Manager information and the first-run guide.
#include "service/service.h"
#include "service/shared/accounts.h"
#include "service/shared/error_status.h"
#include "service/shared/words.h"

namespace devmanager {
namespace {

// This is the edition string returned by GetManagerEdition.
constexpr std::string_view kEdition = "development";

// Both guide steps return this UNIMPLEMENTED status, whatever the request holds.
grpc::Status guideNotOffered() {
    return apiError(grpc::StatusCode::UNIMPLEMENTED,
                    "the development Manager has no first-run guide; create networks and users directly");
}

}  // namespace

// need_guide is always false. The reply still carries the Manager's device id from state.
grpc::Status DevManager::CheckIsNeedGuide(grpc::ServerContext* ctx, const pb::Empty*,
                                          pb::Guide::CheckResponse* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        reply->set_need_guide(false);
        reply->set_device_id(call.state.managerDeviceId);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::GuideNetworkCreate(grpc::ServerContext* ctx, const pb::Guide::NetworkGuideRequest*,
                                            pb::Empty*) {
    // The request is ignored, since the guide is never offered.
    return serve(ctx, __func__, [](Call&) { return guideNotOffered(); });
}

grpc::Status DevManager::GuideRegularUserCreate(grpc::ServerContext* ctx,
                                                const pb::Guide::RegularUserRequest*, pb::Empty*) {
    return serve(ctx, __func__, [](Call&) { return guideNotOffered(); });
}

grpc::Status DevManager::ManagerListEncryptionAlgorithms(grpc::ServerContext* ctx, const pb::Empty*,
                                                         pb::WebManager::Encryption::Algorithm* reply) {
    return serve(ctx, __func__, [&](Call&) {
        // Each name in words::kEncryptionAlgorithms is copied in its stored order.
        for (std::string_view algo : words::kEncryptionAlgorithms) reply->add_algorithm(std::string(algo));
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::ManagerGetConfiguration(grpc::ServerContext* ctx, const pb::Empty*,
                                                 pb::WebManager::GlobalConfig* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        // The minimum and maximum are the constants kMinDeviceLimit and kMaxDeviceLimit, not
        // values read from state.
        reply->set_device_limit_min(kMinDeviceLimit);
        reply->set_device_limit_max(kMaxDeviceLimit);
        reply->set_device_id(call.state.managerDeviceId);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::ManagerGetVersion(grpc::ServerContext* ctx, const pb::Empty*, pb::Version* reply) {
    return serve(ctx, __func__, [&](Call&) {
        reply->set_need_update(false);
        // Current and latest come from the same macro, which matches need_update being false.
        reply->set_current_version(KOVA_DEVMANAGER_VERSION);
        reply->set_latest_version(KOVA_DEVMANAGER_VERSION);
        reply->add_notices("This is the development Manager: not for production use.");
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::GetKovaClientProducts(grpc::ServerContext* ctx, const pb::Empty*,
                                               pb::Products::Response*) {
    // The Products response is returned empty.
    return serve(ctx, __func__, [](Call&) { return grpc::Status::OK; });
}

grpc::Status DevManager::GetManagerEdition(grpc::ServerContext* ctx, const pb::Empty*, pb::Edition* reply) {
    return serve(ctx, __func__, [&](Call&) {
        reply->set_edition(std::string(kEdition));
        return grpc::Status::OK;
    });
}

}  // namespace devmanager
