/*
 * Maps each handler name to the access level it requires, through a fixed table and one lookup
 * function. The keys are spelled like the names each DevManager handler passes to serve through
 * __func__. Most methods need Admin. Sign-in entry points that check their own credentials in the
 * request are Bare, the send-code calls are CodeSender, and the second-factor step alone is
 * SignIn. A name not in the table yields no access level at all.
 */
#include "service/method_access.h"

#include <algorithm>
#include <utility>

namespace devmanager {
namespace {

using enum Access;

// AuthSetNewPassword and AuthRefreshToken are Bare because each validates a token taken from its
// own request body. Logout, password change and the personal centre are Session, so any signed-in
// user may call them.
constexpr std::pair<std::string_view, Access> kMethodAccess[] = {
    // Sign-in, sessions and passwords.
    {"AuthSendCodeToPhone", CodeSender},
    {"AuthSendCodeToEmail", CodeSender},
    {"AuthListLoginMethods", Bare},
    {"AuthListPhoneCountries", Bare},
    {"AuthLoginWithPassword", Bare},
    {"AuthRetrievePassword", Bare},
    {"AuthModifyPassword", Session},
    {"AuthSetNewPassword", Bare},
    {"AuthLoginWithPhoneCode", Bare},
    {"AuthLoginWithEmailCode", Bare},
    {"AuthLoginWithWeChat", Bare},
    {"AuthLoginWithApple", Bare},
    {"AuthLoginWithMfa", SignIn},
    {"AuthRefreshToken", Bare},
    {"AuthLogout", Session},
    // Second factors and contact binding.
    {"AuthEnableUserMfa", Admin},
    {"AuthDisableUserMfa", Admin},
    {"AuthGenerateTotpQrCode", Admin},
    {"AuthBindTotp", Admin},
    {"AuthUnbindTotp", Admin},
    {"AccountEmailBound", Admin},
    {"AuthBindEmail", Admin},
    {"AuthUnbindEmail", Admin},
    {"AuthBindPhone", Admin},
    {"AuthUnbindPhone", Admin},
    {"AuthBindWeChat", Admin},
    {"AuthUnbindWeChat", Admin},
    {"AuthBindAppleId", Admin},
    {"AuthUnbindAppleId", Admin},
    // Users, administrators and devices.
    {"DeviceList", Admin},
    {"DeviceUnbind", Admin},
    {"DeviceRename", Admin},
    {"UserGet", Admin},
    {"UserGetPersonalCenter", Session},
    {"RegularUserList", Admin},
    {"RegularUsernameList", Admin},
    {"AdminUserList", Admin},
    {"AdminUserInfo", Admin},
    {"UserCreate", Admin},
    {"UserCreateInBatch", Admin},
    {"UserResetPassword", Admin},
    {"UserUpdate", Admin},
    {"UserDelete", Admin},
    {"UserGetTrafficStats", Admin},
    {"ExportBatchUserList", Admin},
    // User groups.
    {"UserGroupList", Admin},
    {"UserGroupCreate", Admin},
    {"UserGroupDelete", Admin},
    {"UserGroupUpdate", Admin},
    // Networks and network groups.
    {"NetworkList", Admin},
    {"NetworkCreate", Admin},
    {"NetworkUpdate", Admin},
    {"NetworkDelete", Admin},
    {"NetworkGroupList", Admin},
    {"NetworkGroupCreate", Admin},
    {"NetworkGroupUpdate", Admin},
    {"NetworkGroupDelete", Admin},
    // Service nodes.
    {"ServiceNodeGetInfo", Admin},
    {"ServiceNodeList", Admin},
    {"ServiceNodeDelete", Admin},
    {"ServiceNodeUpdate", Admin},
    {"ServiceNodeSetOnline", Admin},
    {"ServiceNodeSetOffline", Admin},
    {"ServiceNodeGetErrorInfo", Admin},
    {"ServiceNodeClearErrors", Admin},
    {"ServiceNodeGetVersionInfo", Admin},
    // Audit.
    {"AuditGetEventCount", Admin},
    {"AuditGetEventTrend", Admin},
    {"AuditGetRiskLevelDistribution", Admin},
    {"AuditGetEventDistribution", Admin},
    {"AuditGetUserDistribution", Admin},
    {"AuditGetReportTimeTrend", Admin},
    {"AuditGetTopUsers", Admin},
    {"AuditListTemplates", Admin},
    {"AuditListLogs", Admin},
    {"AuditExportLogs", Admin},
    {"AuditCreateTemplate", Admin},
    {"AuditUpdateTemplate", Admin},
    {"AuditCheckTemplateName", Admin},
    {"AuditDeleteTemplate", Admin},
    // Manager information and the first-run guide.
    {"CheckIsNeedGuide", Admin},
    {"GuideNetworkCreate", Admin},
    {"GuideRegularUserCreate", Admin},
    {"ManagerListEncryptionAlgorithms", Admin},
    {"ManagerGetConfiguration", Admin},
    {"ManagerGetVersion", Admin},
    {"GetKovaClientProducts", Admin},
    {"GetManagerEdition", Admin},
};

}  // namespace

// This is a linear scan with exact, case-sensitive comparison, and the first matching entry wins.
// An unknown name such as "authlogout" returns std::nullopt rather than a default level.
std::optional<Access> methodAccess(std::string_view method) {
    const auto* it = std::find_if(std::begin(kMethodAccess), std::end(kMethodAccess),
                                  [&](const auto& entry) { return entry.first == method; });
    if (it == std::end(kMethodAccess)) return std::nullopt;
    return it->second;
}

}  // namespace devmanager
