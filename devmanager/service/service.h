// The development Manager's KovaManager service. Every method runs under
// one lock on the state: serve() authorises the caller by the method's
// entry in the access table, runs the method and writes the audit entry it
// declared. A call that wrote an entry (every change leaves one) is answered
// once a save that holds it is done; it waits for that save without the
// lock, beside the other calls the same save holds. Slow work that needs no
// state, hashing passwords, runs before the lock, so that calls spend that
// time side by side.
#pragma once

#include <grpcpp/grpcpp.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "manager/web-manager/api.grpc.pb.h"
#include "service/method_access.h"
#include "service/served_call.h"
#include "state/group_commit.h"
#include "state/store.h"

namespace devmanager {

namespace pb = manager::v25::web_manager;

// Milliseconds since the Unix epoch; tests pass their own.
using Clock = std::function<int64_t()>;
// The Clock for a running server: the system clock, read once each time a Call is made.
int64_t systemNow();

// One instance serves every call; gRPC may run its methods on several threads at once, and they
// meet in mu_.
class DevManager final : public pb::KovaManager::Service {
public:
    // store must outlive the service; settings is kept as a copy, and clock is read for each Call,
    // twice for a call with a Prepare step.
    DevManager(Store& store, Settings settings, Clock clock);

    // Sign-in, sessions and passwords (auth.cpp).
    grpc::Status AuthSendCodeToPhone(grpc::ServerContext* ctx, const pb::Auth::Phone* req,
                                     pb::Auth::Code* reply) override;
    grpc::Status AuthSendCodeToEmail(grpc::ServerContext* ctx, const pb::Auth::Email* req,
                                     pb::Auth::Code* reply) override;
    grpc::Status AuthListLoginMethods(grpc::ServerContext* ctx, const pb::Empty* req,
                                      pb::Auth::LoginMethods* reply) override;
    grpc::Status AuthListPhoneCountries(grpc::ServerContext* ctx, const pb::Empty* req,
                                        pb::Auth::CountryList* reply) override;
    grpc::Status AuthLoginWithPassword(grpc::ServerContext* ctx, const pb::Auth::LoginWithPassword* req,
                                       pb::Auth::LoginResult* reply) override;
    grpc::Status AuthRetrievePassword(grpc::ServerContext* ctx, const pb::Auth::RetrievePasswordRequest* req,
                                      pb::Auth::RetrievePasswordResponse* reply) override;
    grpc::Status AuthModifyPassword(grpc::ServerContext* ctx, const pb::Auth::ModifyPasswordRequest* req,
                                    pb::Empty* reply) override;
    grpc::Status AuthSetNewPassword(grpc::ServerContext* ctx, const pb::Auth::SetNewPassword* req,
                                    pb::Empty* reply) override;
    grpc::Status AuthLoginWithPhoneCode(grpc::ServerContext* ctx, const pb::Auth::LoginWithPhone* req,
                                        pb::Auth::LoginResult* reply) override;
    grpc::Status AuthLoginWithEmailCode(grpc::ServerContext* ctx, const pb::Auth::LoginWithEmail* req,
                                        pb::Auth::LoginResult* reply) override;
    grpc::Status AuthLoginWithWeChat(grpc::ServerContext* ctx, const pb::Auth::LoginWithWeChat* req,
                                     pb::Auth::LoginResult* reply) override;
    grpc::Status AuthLoginWithApple(grpc::ServerContext* ctx, const pb::Auth::LoginWithApple* req,
                                    pb::Auth::LoginResult* reply) override;
    grpc::Status AuthLoginWithMfa(grpc::ServerContext* ctx, const pb::Auth::LoginWithMfa* req,
                                  pb::Auth::Tokens* reply) override;
    grpc::Status AuthRefreshToken(grpc::ServerContext* ctx, const pb::Auth::Tokens* req,
                                  pb::Auth::Tokens* reply) override;
    grpc::Status AuthLogout(grpc::ServerContext* ctx, const pb::Empty* req, pb::Empty* reply) override;

    // Second factors and contact binding (security.cpp).
    grpc::Status AuthEnableUserMfa(grpc::ServerContext* ctx, const pb::User::Username* req,
                                   pb::Empty* reply) override;
    grpc::Status AuthDisableUserMfa(grpc::ServerContext* ctx, const pb::User::Username* req,
                                    pb::Empty* reply) override;
    grpc::Status AuthGenerateTotpQrCode(grpc::ServerContext* ctx, const pb::User::Username* req,
                                        pb::Auth::TotpQrCode* reply) override;
    grpc::Status AuthBindTotp(grpc::ServerContext* ctx, const pb::Auth::BindTotp* req,
                              pb::Empty* reply) override;
    grpc::Status AuthUnbindTotp(grpc::ServerContext* ctx, const pb::User::Username* req,
                                pb::Empty* reply) override;
    grpc::Status AccountEmailBound(grpc::ServerContext* ctx, const pb::Auth::BindEmail* req,
                                   pb::Auth::BoundEmail* reply) override;
    grpc::Status AuthBindEmail(grpc::ServerContext* ctx, const pb::Auth::BindEmail* req,
                               pb::Empty* reply) override;
    grpc::Status AuthUnbindEmail(grpc::ServerContext* ctx, const pb::Auth::UnbindEmail* req,
                                 pb::Empty* reply) override;
    grpc::Status AuthBindPhone(grpc::ServerContext* ctx, const pb::Auth::BindPhone* req,
                               pb::Empty* reply) override;
    grpc::Status AuthUnbindPhone(grpc::ServerContext* ctx, const pb::User::Username* req,
                                 pb::Empty* reply) override;
    grpc::Status AuthBindWeChat(grpc::ServerContext* ctx, const pb::Auth::BindWeChat* req,
                                pb::Empty* reply) override;
    grpc::Status AuthUnbindWeChat(grpc::ServerContext* ctx, const pb::User::Username* req,
                                  pb::Empty* reply) override;
    grpc::Status AuthBindAppleId(grpc::ServerContext* ctx, const pb::Auth::BindApple* req,
                                 pb::Empty* reply) override;
    grpc::Status AuthUnbindAppleId(grpc::ServerContext* ctx, const pb::User::Username* req,
                                   pb::Empty* reply) override;

    // Users, administrators and devices (users.cpp).
    grpc::Status DeviceList(grpc::ServerContext* ctx, const pb::User::Username* req,
                            pb::Device::List* reply) override;
    grpc::Status DeviceUnbind(grpc::ServerContext* ctx, const pb::Device::UnbindRequest* req,
                              pb::Empty* reply) override;
    grpc::Status DeviceRename(grpc::ServerContext* ctx, const pb::Device::RenameRequest* req,
                              pb::Empty* reply) override;
    grpc::Status UserGet(grpc::ServerContext* ctx, const pb::User::Username* req,
                         pb::User::Info* reply) override;
    grpc::Status UserGetPersonalCenter(grpc::ServerContext* ctx, const pb::Empty* req,
                                       pb::User::Info* reply) override;
    grpc::Status RegularUserList(grpc::ServerContext* ctx, const pb::User::ListRequest* req,
                                 pb::User::List* reply) override;
    grpc::Status RegularUsernameList(grpc::ServerContext* ctx, const pb::Empty* req,
                                     pb::User::UsernameList* reply) override;
    grpc::Status AdminUserList(grpc::ServerContext* ctx, const pb::User::ListRequest* req,
                               pb::User::List* reply) override;
    grpc::Status AdminUserInfo(grpc::ServerContext* ctx, const pb::Empty* req,
                               pb::User::AdminInfo* reply) override;
    grpc::Status UserCreate(grpc::ServerContext* ctx, const pb::User::CreateRequest* req,
                            pb::Empty* reply) override;
    grpc::Status UserCreateInBatch(grpc::ServerContext* ctx, const pb::User::CreateBatch* req,
                                   pb::User::CreateResult* reply) override;
    grpc::Status UserResetPassword(grpc::ServerContext* ctx, const pb::User::ResetPassword* req,
                                   pb::Empty* reply) override;
    grpc::Status UserUpdate(grpc::ServerContext* ctx, const pb::User::UpdateRequest* req,
                            pb::Empty* reply) override;
    grpc::Status UserDelete(grpc::ServerContext* ctx, const pb::User::Username* req,
                            pb::Empty* reply) override;
    grpc::Status UserGetTrafficStats(grpc::ServerContext* ctx, const pb::User::Username* req,
                                     pb::User::StatsInfo* reply) override;
    grpc::Status ExportBatchUserList(grpc::ServerContext* ctx, const pb::Empty* req,
                                     pb::User::BatchUser* reply) override;

    // User groups (user_groups.cpp).
    grpc::Status UserGroupList(grpc::ServerContext* ctx, const pb::UserGroup::ListRequest* req,
                               pb::UserGroup::List* reply) override;
    grpc::Status UserGroupCreate(grpc::ServerContext* ctx, const pb::UserGroup::CreateRequest* req,
                                 pb::Empty* reply) override;
    grpc::Status UserGroupDelete(grpc::ServerContext* ctx, const pb::UserGroup::Name* req,
                                 pb::Empty* reply) override;
    grpc::Status UserGroupUpdate(grpc::ServerContext* ctx, const pb::UserGroup::UpdateRequest* req,
                                 pb::Empty* reply) override;

    // Networks and network groups (networks.cpp).
    grpc::Status NetworkList(grpc::ServerContext* ctx, const pb::Network::ListRequest* req,
                             pb::Network::List* reply) override;
    grpc::Status NetworkCreate(grpc::ServerContext* ctx, const pb::Network::CreateRequest* req,
                               pb::Network::Id* reply) override;
    grpc::Status NetworkUpdate(grpc::ServerContext* ctx, const pb::Network::UpdateRequest* req,
                               pb::Empty* reply) override;
    grpc::Status NetworkDelete(grpc::ServerContext* ctx, const pb::Network::Id* req,
                               pb::Empty* reply) override;
    grpc::Status NetworkGroupList(grpc::ServerContext* ctx, const pb::NetworkGroup::ListRequest* req,
                                  pb::NetworkGroup::List* reply) override;
    grpc::Status NetworkGroupCreate(grpc::ServerContext* ctx, const pb::NetworkGroup::CreateRequest* req,
                                    pb::NetworkGroup::Id* reply) override;
    grpc::Status NetworkGroupUpdate(grpc::ServerContext* ctx, const pb::NetworkGroup::UpdateRequest* req,
                                    pb::Empty* reply) override;
    grpc::Status NetworkGroupDelete(grpc::ServerContext* ctx, const pb::NetworkGroup::Id* req,
                                    pb::Empty* reply) override;

    // Service nodes (nodes.cpp).
    grpc::Status ServiceNodeGetInfo(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                    pb::ServiceNode::Info* reply) override;
    grpc::Status ServiceNodeList(grpc::ServerContext* ctx, const pb::ServiceNode::ListRequest* req,
                                 pb::ServiceNode::List* reply) override;
    grpc::Status ServiceNodeDelete(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                   pb::Empty* reply) override;
    grpc::Status ServiceNodeUpdate(grpc::ServerContext* ctx, const pb::ServiceNode::UpdateRequest* req,
                                   pb::Empty* reply) override;
    grpc::Status ServiceNodeSetOnline(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                      pb::Empty* reply) override;
    grpc::Status ServiceNodeSetOffline(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                       pb::Empty* reply) override;
    grpc::Status ServiceNodeGetErrorInfo(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                         pb::ServiceNode::ErrorInfo* reply) override;
    grpc::Status ServiceNodeClearErrors(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                        pb::Empty* reply) override;
    grpc::Status ServiceNodeGetVersionInfo(grpc::ServerContext* ctx, const pb::ServiceNode::Id* req,
                                           pb::Version* reply) override;

    // Audit (audit.cpp).
    grpc::Status AuditGetEventCount(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                    pb::Audit::EventCount* reply) override;
    grpc::Status AuditGetEventTrend(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                    pb::Audit::Trends* reply) override;
    grpc::Status AuditGetRiskLevelDistribution(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                               pb::Audit::RiskLevelDistributions* reply) override;
    grpc::Status AuditGetEventDistribution(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                           pb::Audit::EventDistributions* reply) override;
    grpc::Status AuditGetUserDistribution(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                          pb::Audit::UserDistributions* reply) override;
    grpc::Status AuditGetReportTimeTrend(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                         pb::Audit::Trends* reply) override;
    grpc::Status AuditGetTopUsers(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                  pb::Audit::UserTopAlarms* reply) override;
    grpc::Status AuditListTemplates(grpc::ServerContext* ctx, const pb::Empty* req,
                                    pb::Audit::Template::List* reply) override;
    grpc::Status AuditListLogs(grpc::ServerContext* ctx, const pb::Audit::Log::ListRequest* req,
                               pb::Audit::Log::List* reply) override;
    grpc::Status AuditExportLogs(grpc::ServerContext* ctx, const pb::Audit::Log::ListRequest* req,
                                 pb::Audit::Log::ExportResult* reply) override;
    grpc::Status AuditCreateTemplate(grpc::ServerContext* ctx, const pb::Audit::Template::Info* req,
                                     pb::Empty* reply) override;
    grpc::Status AuditUpdateTemplate(grpc::ServerContext* ctx, const pb::Audit::Template::Info* req,
                                     pb::Empty* reply) override;
    grpc::Status AuditCheckTemplateName(grpc::ServerContext* ctx, const pb::Audit::Template::Base* req,
                                        pb::Empty* reply) override;
    grpc::Status AuditDeleteTemplate(grpc::ServerContext* ctx, const pb::Audit::Template::Base* req,
                                     pb::Empty* reply) override;

    // Manager information and the first-run guide (info.cpp).
    grpc::Status CheckIsNeedGuide(grpc::ServerContext* ctx, const pb::Empty* req,
                                  pb::Guide::CheckResponse* reply) override;
    grpc::Status GuideNetworkCreate(grpc::ServerContext* ctx, const pb::Guide::NetworkGuideRequest* req,
                                    pb::Empty* reply) override;
    grpc::Status GuideRegularUserCreate(grpc::ServerContext* ctx, const pb::Guide::RegularUserRequest* req,
                                        pb::Empty* reply) override;
    grpc::Status ManagerListEncryptionAlgorithms(grpc::ServerContext* ctx, const pb::Empty* req,
                                                 pb::WebManager::Encryption::Algorithm* reply) override;
    grpc::Status ManagerGetConfiguration(grpc::ServerContext* ctx, const pb::Empty* req,
                                         pb::WebManager::GlobalConfig* reply) override;
    grpc::Status ManagerGetVersion(grpc::ServerContext* ctx, const pb::Empty* req,
                                   pb::Version* reply) override;
    grpc::Status GetKovaClientProducts(grpc::ServerContext* ctx, const pb::Empty* req,
                                       pb::Products::Response* reply) override;
    grpc::Status GetManagerEdition(grpc::ServerContext* ctx, const pb::Empty* req,
                                   pb::Edition* reply) override;

private:
    using Handler = std::function<grpc::Status(Call&)>;
    // Work of a call that needs no state, or only what peek() reads.
    using Prepare = std::function<void()>;
    // Runs handler with the access that methodAccess gives method, the name
    // of the calling method (its __func__).
    grpc::Status serve(grpc::ServerContext* ctx, std::string_view method, const Handler& handler);
    // The same, with prepare run first outside the lock once the caller is
    // known to be allowed; handler then finds the state as it is by then.
    grpc::Status serve(grpc::ServerContext* ctx, std::string_view method, const Prepare& prepare,
                       const Handler& handler);
    // Fills call.caller, and call.signInToken when a sign-in token is used, from the presented
    // token; a non-OK status ends the call before its handler.
    grpc::Status authorize(grpc::ServerContext* ctx, Access access, Call& call);
    // An administrator's change of an account it manages, audited as op.
    using AccountChange = std::function<grpc::Status(Call&, Account&)>;
    // The handler declares op's audit entry, with username as its object, before looking the
    // account up, and stamps updatedAt only on success; prepare, when given, runs unlocked as in
    // serve().
    grpc::Status changeAccount(grpc::ServerContext* ctx, std::string_view method, const Operation& op,
                               const std::string& username, const AccountChange& change,
                               const Prepare& prepare = nullptr);
    // What read returns from the state, read under the lock, for a Prepare.
    template <typename Read>
    auto peek(const Read& read) {
        // The lock covers only the read, so a Prepare can read the state and still do its slow
        // work unlocked.
        std::lock_guard lock(mu_);
        // The result is used after the lock is gone, so read should return values, not pointers or
        // references into the state.
        return read(store_.state);
    }

    // The state lives in store_.state; every read or write of it goes under mu_.
    Store& store_;
    // Fixed for the service's life; each Call refers to it rather than copying it.
    const Settings settings_;
    // Read once per Call, so every step of a call shares one time.
    const Clock clock_;
    // Guards store_.state and codes_; held through authorisation and the handler, and released
    // before a call waits on a save.
    std::mutex mu_;
    // Declared after store_, settings_ and mu_, which its constructor takes; moving it above them
    // would hand it unbuilt members.
    GroupCommit saves_;
    // Handed to each Call only while mu_ is held, so it is read and written under that lock.
    CodeBook codes_;
};

}  // namespace devmanager
