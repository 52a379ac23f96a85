#include "client/call_trace.h"

#include <gtest/gtest.h>

#include "manager/web-manager/api.pb.h"

namespace kova {
namespace {

namespace pb = manager::v25::web_manager;

// The trace leaves out the size of a message that can hold a secret,
// however deep in it the field is.
TEST(CallTrace, SecretsAreFoundInTheSchema) {
    const struct {
        const google::protobuf::Descriptor* type;
        bool secret;
    } cases[] = {
        {pb::Auth::LoginWithPassword::descriptor(), true},      // password, beside a nested message
        {pb::Auth::ModifyPasswordRequest::descriptor(), true},  // old_password, new_password
        {pb::Auth::LoginWithMfa::descriptor(), true},           // code
        {pb::Auth::Tokens::descriptor(), true},                 // access_token
        {pb::Auth::LoginResult::descriptor(), true},            // token.access_token, a level down
        {pb::Auth::TotpQrCode::descriptor(), true},             // secret
        {pb::User::CreateResult::descriptor(), true},           // a created user's password, in a list
        {pb::User::Info::descriptor(), false},                  // has_password is no text
        {pb::Network::ListRequest::descriptor(), false},
        {pb::Audit::Log::List::descriptor(), false},
        {pb::Empty::descriptor(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type->full_name());
        EXPECT_EQ(holdsSecret(*c.type), c.secret);
    }
}

TEST(CallTrace, LineLeavesOutTheSizesItIsNotGiven) {
    EXPECT_EQ(callTraceLine("/manager.v25.web_manager.KovaManager/NetworkList", 1.84, "OK", 6, 3412),
              "kovacli: NetworkList 1.8 ms OK request 6 B reply 3412 B\n");
    EXPECT_EQ(
        callTraceLine("/manager.v25.web_manager.KovaManager/UserResetPassword", 2.0, "OK", std::nullopt, 0),
        "kovacli: UserResetPassword 2.0 ms OK reply 0 B\n");
    EXPECT_EQ(callTraceLine("/manager.v25.web_manager.KovaManager/AuthRefreshToken", 0.31, "Unavailable",
                            std::nullopt, std::nullopt),
              "kovacli: AuthRefreshToken 0.3 ms Unavailable\n");
}

}  // namespace
}  // namespace kova
