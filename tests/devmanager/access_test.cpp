// The access table against the service: every method has an entry, and
// every method that needs a token refuses a call without a good one.
#include <google/protobuf/descriptor.h>

#include <map>
#include <vector>

#include "harness.h"
#include "manager/web-manager/api.pb.h"
#include "service/method_access.h"

namespace dmtest {
namespace {

using devmanager::Access;

std::vector<const google::protobuf::MethodDescriptor*> serviceMethods() {
    // Found through the service file's generated descriptor table, which
    // links the table in: nothing else refers to it.
    const auto* file = google::protobuf::DescriptorPool::generated_pool()->FindFileByName(
        descriptor_table_manager_2fweb_2dmanager_2fapi_2eproto.filename);
    const auto* service = file ? file->FindServiceByName("KovaManager") : nullptr;
    std::vector<const google::protobuf::MethodDescriptor*> methods;
    if (!service) return methods;
    for (int i = 0; i < service->method_count(); ++i) methods.push_back(service->method(i));
    return methods;
}

TEST(MethodAccessTest, EveryMethodOfTheServiceHasAnAccess) {
    const auto methods = serviceMethods();
    ASSERT_FALSE(methods.empty());
    for (const auto* method : methods) {
        EXPECT_TRUE(devmanager::methodAccess(method->name()).has_value()) << method->name();
    }
    EXPECT_FALSE(devmanager::methodAccess("NoSuchMethod").has_value());
}

// The refusals of a call without a token and of one with a revoked access
// token; methods of other access levels take a call without a token.
struct Refusals {
    const char* withoutToken;
    const char* withRevokedToken;
};
const std::map<Access, Refusals> kRefusals = {
    {Access::Session, {"missing access token", "access token revoked"}},
    {Access::Admin, {"missing access token", "access token revoked"}},
    {Access::SignIn, {"missing temporary sign-in token", "a temporary sign-in token is required"}},
};

using MethodAccessServerTest = DevManagerTest;

TEST_F(MethodAccessServerTest, MethodsThatNeedATokenRefuseCallsWithoutAGoodOne) {
    const auto methods = serviceMethods();
    ASSERT_FALSE(methods.empty());
    const std::string revoked = signIn(kAdmin, kAdminPassword).access_token();
    ASSERT_TRUE(call(&Stub::AuthLogout, pb::Empty(), revoked).ok());

    for (const auto* method : methods) {
        const auto access = devmanager::methodAccess(method->name());
        if (!access || !kRefusals.count(*access)) continue;
        const Refusals& refusals = kRefusals.at(*access);
        const std::pair<std::string, const char*> cases[] = {
            {"", refusals.withoutToken},
            {revoked, refusals.withRevokedToken},
        };
        for (const auto& [token, expected] : cases) {
            const grpc::Status status = callEmpty(*method, token);
            EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED) << method->name();
            EXPECT_EQ(reason(status), expected) << method->name();
        }
    }
}

}  // namespace
}  // namespace dmtest
