// Users, administrators and their devices.
#include <fmt/format.h>

#include "crypto/crypto.h"
#include "service/service.h"
#include "service/shared/accounts.h"
#include "service/shared/error_status.h"
#include "service/shared/lookup.h"
#include "service/shared/page_fill.h"
#include "service/shared/request_rules.h"
#include "service/shared/shared_messages.h"
#include "service/shared/verification_codes.h"
#include "service/shared/words.h"

namespace devmanager {
namespace {

// Audit descriptors for the account write methods: display name, event type and risk level.
// Password resets carry the mid level, deletion and device unbinding the low level, and the rest
// the normal level.
constexpr Operation kCreateUser{"create user", words::kUserManagement, words::kNormal};
constexpr Operation kCreateUsers{"create users", words::kUserManagement, words::kNormal};
constexpr Operation kUpdateUser{"update user", words::kUserManagement, words::kNormal};
constexpr Operation kDeleteUser{"delete user", words::kUserManagement, words::kLow};
constexpr Operation kResetPassword{"reset password", words::kUserManagement, words::kMid};
constexpr Operation kUnbindDevice{"unbind device", words::kUserManagement, words::kLow};
constexpr Operation kRenameDevice{"rename device", words::kUserManagement, words::kNormal};

// The device limit a new account gets when device_limit is zero. checkNewAccount applies it before
// the range check, so zero becomes 3 and passes.
constexpr int32_t kDefaultDeviceLimit = 3;
// Upper bound on user_total for UserCreateInBatch; the lower bound is 1.
constexpr int32_t kMaxBatch = 1000;
// 2100-01-01: a larger expiry time is milliseconds sent as seconds.
constexpr int64_t kLatestExpireAt = 4102444800;

// The settings of a new account, checked and completed with defaults.
struct NewAccount {
    // Stays empty until checkNewAccount turns it into the regular-user type.
    std::string accountType;
    // Unix seconds. Zero means no expiry, and zero is forced for every type except the short-term
    // user.
    int64_t expireAt = 0;
    int32_t deviceLimit = kDefaultDeviceLimit;
    std::string userGroup;
    bool enforcedMfa = false;
};

grpc::Status checkDeviceLimit(int64_t limit) {
    if (limit < kMinDeviceLimit || limit > kMaxDeviceLimit) {
        return invalidf("device limit must be between {} and {}", kMinDeviceLimit, kMaxDeviceLimit);
    }
    return grpc::Status::OK;
}

// Validates n and completes it in place, returning the first failure. Order matters here: the type
// default is set before the type checks, and the expiry is bounded by kLatestExpireAt before it is
// multiplied by 1000.
grpc::Status checkNewAccount(Call& call, NewAccount& n) {
    if (n.accountType.empty()) n.accountType = std::string(words::kRegularUser);
    if (!words::isRegularType(n.accountType) && !words::isAdminType(n.accountType)) {
        return invalidf("invalid account type '{}'", n.accountType);
    }
    // Administrator types can be created only by a caller whose own type is the network
    // administrator; regular types need no such role.
    if (words::isAdminType(n.accountType) && call.caller.accountType != words::kNetworkAdmin) {
        return denied("only a network administrator creates administrators");
    }
    // A value sent in milliseconds, such as 1700000000000, lies far above the bound and is
    // refused, while 1700000000 passes.
    if (n.expireAt < 0 || n.expireAt > kLatestExpireAt) return invalid("expiry time must be in Unix seconds");
    if (n.accountType == words::kShortTermUser) {
        if (n.expireAt == 0) return invalid("a short-term user needs an expiry time");
        // call.now is in milliseconds, so the seconds are scaled before the comparison, and an
        // expiry equal to now is already refused. The bound above keeps the product far from int64
        // overflow.
        if (n.expireAt * 1000 <= call.now) return invalid("expiry time is in the past");
    } else {
        n.expireAt = 0;  // only short-term accounts end
    }
    if (n.deviceLimit == 0) n.deviceLimit = kDefaultDeviceLimit;
    if (auto status = checkDeviceLimit(n.deviceLimit); !status.ok()) return status;
    // An empty group leaves the account without a group; a named group must already exist.
    if (!n.userGroup.empty() && !call.state.userGroup(n.userGroup)) {
        return notFoundf("user group '{}' does not exist", n.userGroup);
    }
    return grpc::Status::OK;
}

Account makeAccount(const Call& call, const std::string& username, std::string passwordHash,
                    const NewAccount& n) {
    Account a;
    a.username = username;
    a.passwordHash = std::move(passwordHash);
    a.accountType = n.accountType;
    a.expireAt = n.expireAt;
    a.deviceLimit = n.deviceLimit;
    a.userGroup = n.userGroup;
    a.enforcedMfa = n.enforcedMfa;
    a.createdAt = a.updatedAt = call.now;
    return a;
}

// Times are stored in milliseconds and sent in seconds by integer division, so 1700000000999
// becomes 1700000000. MFA counts as enabled when the user turned it on or it is enforced. The
// group's access rule is added only when state.userGroup finds the account's group.
void fillUserInfo(State& state, const Account& a, pb::User::Info& info) {
    info.set_created_at(a.createdAt / 1000);
    info.set_updated_at(a.updatedAt / 1000);
    info.set_username(a.username);
    info.set_phone(phoneText(a));
    info.set_email(a.email);
    info.set_totp(!a.totpSecret.empty());
    info.set_mfa_enabled(a.mfaEnabled || a.enforcedMfa);
    info.set_user_group(a.userGroup);
    if (const UserGroup* group = state.userGroup(a.userGroup)) fillRule(group->rule, *info.add_accesses());
    info.set_traffic_used_bytes(a.trafficUsedBytes);
    // Reports whether a password is set without sending the hash.
    info.set_has_password(!a.passwordHash.empty());
}

bool hasOnlineDevice(const Account& a) {
    return std::any_of(a.devices.begin(), a.devices.end(), [](const Device& d) { return d.online; });
}

// One listing for both families of accounts; types are the account types
// the method lists.
template <std::size_t N>
grpc::Status listAccounts(Call& call, const pb::User::ListRequest& req,
                          const std::array<std::string_view, N>& types, pb::User::List& reply) {
    for (const std::string& type : req.account_type()) {
        if (!words::isRegularType(type) && !words::isAdminType(type))
            return invalidf("invalid account type '{}'", type);
    }
    for (const std::string& state : req.user_status()) {
        if (!words::contains(words::kUserStates, state)) return invalidf("invalid user status '{}'", state);
    }
    for (const std::string& flag : req.enforced_mfa()) {
        if (flag != "true" && flag != "false") return invalidf("invalid enforced MFA filter '{}'", flag);
    }

    std::vector<const Account*> matches;
    auto* base = reply.mutable_base_info();
    // The base counts cover every account of the family and ignore the request's filters. They
    // count all accounts, the accounts that have ever signed in (lastLoginAt non-zero), and the
    // accounts with at least one online device.
    for (const Account& a : call.state.accounts) {
        if (!words::contains(types, a.accountType)) continue;
        base->set_total_user(base->total_user() + 1);
        if (a.lastLoginAt != 0) base->set_activated_user(base->activated_user() + 1);
        if (hasOnlineDevice(a)) base->set_online_user(base->online_user() + 1);
        // Every filter must pass. The status filter compares against userState at call.now. The
        // enforced-MFA filter compares against the strings "true" and "false", which is why only
        // those two values are accepted above.
        if (rules::passesFilter(req.account_type(), a.accountType) &&
            rules::containsFolded(a.username, req.filter_name()) &&
            rules::passesFilter(req.user_groups(), a.userGroup) &&
            rules::passesFilter(req.user_status(), userState(a, call.now)) &&
            rules::passesFilter(req.enforced_mfa(), a.enforcedMfa ? "true" : "false")) {
            matches.push_back(&a);
        }
    }
    fillPage(reply, req.page(), req.page_size(), matches, [&](const Account* a) {
        auto* c = reply.add_users();
        c->set_username(a->username);
        if (!a->userGroup.empty()) c->add_user_group(a->userGroup);
        c->set_device_num(static_cast<int32_t>(a->devices.size()));
        c->set_device_limit(a->deviceLimit);
        c->set_user_status(userState(*a, call.now));
        c->set_account_type(a->accountType);
        c->set_expire_at(a->expireAt);
        // expired is derived from the same userState result as user_status, so the two cannot
        // disagree.
        c->set_expired(userState(*a, call.now) == words::kExpired);
        c->set_enforced_mfa(a->enforcedMfa);
        c->set_phone(phoneText(*a));
        c->set_email(a->email);
    });
    // The filter options list every group, every user state and both MFA values, whatever the
    // matches are.
    for (const UserGroup& g : call.state.userGroups)
        addFilter(*reply.mutable_filter_user_groups(), g.name, g.name);
    for (std::string_view s : words::kUserStates) addFilter(*reply.mutable_filter_user_status(), s, s);
    for (std::string_view f : {"true", "false"}) addFilter(*reply.mutable_filter_enforced_mfa(), f, f);
    return grpc::Status::OK;
}

// Returns a pointer into account.devices with OK, or null with a not-found status. The pointer
// stays usable only while that vector is unchanged.
Lookup<Device> requireDevice(Account& account, std::string_view id) {
    Device* device = findIf(account.devices, [&](const Device& d) { return d.id == id; });
    if (!device) return {nullptr, notFoundf("user '{}' has no device '{}'", account.username, id)};
    return {device, grpc::Status::OK};
}

}  // namespace

// Lists every device of the account without paging. access_state is derived from the online flag
// alone.
grpc::Status DevManager::DeviceList(grpc::ServerContext* ctx, const pb::User::Username* req,
                                    pb::Device::List* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        auto account = requireAccount(call, req->username());
        if (!account.ok()) return account.status;
        for (const Device& d : account->devices) {
            auto* item = reply->add_devices();
            auto* info = item->mutable_device_info();
            info->set_id(d.id);
            info->set_type(d.type);
            info->set_name(d.name);
            info->set_os(d.os);
            info->set_version(d.version);
            info->set_login(d.online);
            info->set_access_state(d.online ? "connected" : "idle");
            item->set_online(d.online);
        }
        reply->set_device_limit(static_cast<uint32_t>(account->deviceLimit));
        return grpc::Status::OK;
    });
}

// The device is checked before anything is recorded. Then the audit detail is written, the device
// is removed, and every token issued to this user on this device is revoked. The pointer from
// requireDevice is not used after erase_if, which can invalidate it.
grpc::Status DevManager::DeviceUnbind(grpc::ServerContext* ctx, const pb::Device::UnbindRequest* req,
                                      pb::Empty*) {
    return changeAccount(ctx, __func__, kUnbindDevice, req->username(), [&](Call& call, Account& account) {
        auto device = requireDevice(account, req->device_id());
        if (!device.ok()) return device.status;
        call.auditDetail("device " + req->device_id());
        std::erase_if(account.devices, [&](const Device& d) { return d.id == req->device_id(); });
        // An unbound device is signed out.
        call.tokens().revokeIf([&](const TokenRecord& r) {
            return r.username == account.username && r.deviceId == req->device_id();
        });
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::DeviceRename(grpc::ServerContext* ctx, const pb::Device::RenameRequest* req,
                                      pb::Empty*) {
    return changeAccount(ctx, __func__, kRenameDevice, req->username(), [&](Call& call, Account& account) {
        auto device = requireDevice(account, req->device_id());
        if (!device.ok()) return device.status;
        if (auto status = rules::checkDeviceName(req->new_device_name()); !status.ok()) return status;
        // The detail is built before the assignment so it can still quote the old name; swapping
        // the two steps would log the new name twice.
        call.auditDetail(fmt::format("device {} renamed from '{}' to '{}'", device->id, device->name,
                                     req->new_device_name()));
        device->name = req->new_device_name();
        return grpc::Status::OK;
    });
}

// Looks the account up through requireAccount and returns it in the same form as the caller's own
// profile.
grpc::Status DevManager::UserGet(grpc::ServerContext* ctx, const pb::User::Username* req,
                                 pb::User::Info* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        auto account = requireAccount(call, req->username());
        if (!account.ok()) return account.status;
        fillUserInfo(call.state, *account, *reply);
        return grpc::Status::OK;
    });
}

// Reads the caller's own account by the call's username, so the request carries no username.
grpc::Status DevManager::UserGetPersonalCenter(grpc::ServerContext* ctx, const pb::Empty*,
                                               pb::User::Info* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        fillUserInfo(call.state, *call.state.account(call.caller.username), *reply);
        return grpc::Status::OK;
    });
}

// The regular and admin listings differ only in the account-type family passed to listAccounts.
grpc::Status DevManager::RegularUserList(grpc::ServerContext* ctx, const pb::User::ListRequest* req,
                                         pb::User::List* reply) {
    return serve(ctx, __func__,
                 [&](Call& call) { return listAccounts(call, *req, words::kRegularTypes, *reply); });
}

grpc::Status DevManager::AdminUserList(grpc::ServerContext* ctx, const pb::User::ListRequest* req,
                                       pb::User::List* reply) {
    return serve(ctx, __func__,
                 [&](Call& call) { return listAccounts(call, *req, words::kAdminTypes, *reply); });
}

// Returns every regular-type account with its group, unpaged and unfiltered. Accounts with no
// group get an empty user_group.
grpc::Status DevManager::RegularUsernameList(grpc::ServerContext* ctx, const pb::Empty*,
                                             pb::User::UsernameList* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        for (const Account& a : call.state.accounts) {
            if (!words::isRegularType(a.accountType)) continue;
            auto* item = reply->add_data();
            item->set_username(a.username);
            item->set_user_group(a.userGroup);
        }
        return grpc::Status::OK;
    });
}

// need_mfa follows the same rule as mfa_enabled in fillUserInfo: it is on when the user enabled
// MFA or it is enforced.
grpc::Status DevManager::AdminUserInfo(grpc::ServerContext* ctx, const pb::Empty*,
                                       pb::User::AdminInfo* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        const Account& me = *call.state.account(call.caller.username);
        reply->set_username(me.username);
        reply->set_account_type(me.accountType);
        reply->set_email(me.email);
        reply->set_need_mfa(me.mfaEnabled || me.enforcedMfa);
        return grpc::Status::OK;
    });
}

// The hash is produced by a separate callback handed to serve, and the main lambda moves it into
// the new account. The e-mail verification code is consumed last, so a request refused for any
// other reason does not use it up.
grpc::Status DevManager::UserCreate(grpc::ServerContext* ctx, const pb::User::CreateRequest* req,
                                    pb::Empty*) {
    std::string hash;
    const auto hashPassword = [&] { hash = crypto::hashPassword(req->password()); };
    return serve(ctx, __func__, hashPassword, [&](Call& call) {
        call.audit(kCreateUser, req->username());
        if (auto status = rules::checkUsername(req->username()); !status.ok()) return status;
        if (call.state.account(req->username()))
            return conflictf("user '{}' already exists", req->username());
        if (auto status = rules::checkPassword(req->password()); !status.ok()) return status;
        NewAccount settings{req->account_type(), req->expire_at(), req->device_limit(), req->user_group(),
                            req->enforced_mfa()};
        if (auto status = checkNewAccount(call, settings); !status.ok()) return status;

        const std::string email = rules::lower(req->email());
        if (!email.empty()) {
            if (auto status = rules::checkEmail(email); !status.ok()) return status;
            if (call.state.accountByEmail(email))
                return conflict("this e-mail address is already bound to an account");
            if (auto status = useCode(call, emailDestination(email), req->email_code()); !status.ok())
                return status;
        }
        // makeAccount does not take the e-mail, so it is set on the local record before the record
        // is stored.
        Account account = makeAccount(call, req->username(), std::move(hash), settings);
        account.email = email;
        call.state.accounts.push_back(std::move(account));
        return grpc::Status::OK;
    });
}

// Creates user_total regular accounts named from a prefix and returns their generated passwords.
// sizeOk is decided outside serve so that the password callback does no work for an out-of-range
// count; the main lambda then reports that count as invalid. One password and hash pair is made
// per requested user.
grpc::Status DevManager::UserCreateInBatch(grpc::ServerContext* ctx, const pb::User::CreateBatch* req,
                                           pb::User::CreateResult* reply) {
    const bool sizeOk = req->user_total() >= 1 && req->user_total() <= kMaxBatch;
    std::vector<std::pair<std::string, std::string>> passwords;  // each with its hash
    const auto makePasswords = [&] {
        if (!sizeOk) return;
        for (int i = 0; i < req->user_total(); ++i) {
            std::string password = crypto::randomPassword();
            std::string hash = crypto::hashPassword(password);
            passwords.emplace_back(std::move(password), std::move(hash));
        }
    };
    return serve(ctx, __func__, makePasswords, [&](Call& call) {
        // The audited object is the prefix followed by a star, standing for every name the batch
        // creates.
        call.audit(kCreateUsers, req->user_prefix() + "*");
        // The prefix itself must pass the username rules before any numbered name is tried.
        if (auto status = rules::checkUsername(req->user_prefix()); !status.ok()) return status;
        if (!sizeOk) return invalidf("a batch creates 1 to {} users", kMaxBatch);
        NewAccount settings{req->account_type(), req->expire_at(), req->device_limit(), req->user_group(),
                            req->enforced_mfa()};
        if (auto status = checkNewAccount(call, settings); !status.ok()) return status;
        // This check follows checkNewAccount, which turns an empty type into the regular user, so
        // an omitted type is accepted and any administrator type is refused.
        if (!words::isRegularType(settings.accountType)) return invalid("a batch creates regular users only");

        // Names are the prefix and the lowest free numbers; all are found
        // before any account is made, so a batch is created whole or not at all.
        std::vector<std::string> names;
        // Numbers start at 1, and names that are already taken are skipped. With prefix lab,
        // existing accounts lab1 and lab3, and a total of 3, the names are lab2, lab4 and lab5. If
        // a numbered name fails the username rules, the batch fails before any account exists.
        for (int n = 1; static_cast<int>(names.size()) < req->user_total(); ++n) {
            std::string name = req->user_prefix() + std::to_string(n);
            if (call.state.account(name)) continue;
            if (!rules::checkUsername(name).ok()) {
                return invalidf("prefix '{}' leaves no room for {} numbered names", req->user_prefix(),
                                req->user_total());
            }
            names.push_back(std::move(name));
        }
        // names holds exactly user_total entries here, the same count as passwords, so
        // passwords[i] is in range. The hash moves into the account, and the plain password goes
        // only into the reply.
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto& [password, hash] = passwords[i];
            call.state.accounts.push_back(makeAccount(call, names[i], std::move(hash), settings));
            auto* created = reply->add_users();
            created->set_username(names[i]);
            created->set_password(password);
        }
        // names is never empty here, because sizeOk required at least one user and the loop above
        // ends only once that many names are found.
        call.auditDetail(fmt::format("{} users, {} to {}", names.size(), names.front(), names.back()));
        return grpc::Status::OK;
    });
}

// The new password is hashed by a callback passed to changeAccount. replacePassword gets the
// caller's session id only when callers reset their own password, and an empty string otherwise.
grpc::Status DevManager::UserResetPassword(grpc::ServerContext* ctx, const pb::User::ResetPassword* req,
                                           pb::Empty*) {
    std::string hash;
    const auto hashPassword = [&] { hash = crypto::hashPassword(req->new_password()); };
    return changeAccount(
        ctx, __func__, kResetPassword, req->username(),
        [&](Call& call, Account& account) {
            if (auto status = rules::checkPassword(req->new_password()); !status.ok()) return status;
            const bool own = account.username == call.caller.username;
            replacePassword(call, account, std::move(hash), own ? call.caller.sessionId : "");
            return grpc::Status::OK;
        },
        hashPassword);
}

// A zero device limit and an empty group mean "keep the current value", so this method cannot
// clear a group. enforced_mfa has no unset value and is always written. Both checks run before any
// field changes. For example, device_limit 0, an empty user_group and enforced_mfa true change
// only the MFA flag.
grpc::Status DevManager::UserUpdate(grpc::ServerContext* ctx, const pb::User::UpdateRequest* req,
                                    pb::Empty*) {
    return changeAccount(ctx, __func__, kUpdateUser, req->username(), [&](Call& call, Account& account) {
        // Zero and empty values are unset fields and keep what the account has.
        const auto limit = static_cast<int64_t>(req->device_limit());
        if (limit != 0) {
            if (auto status = checkDeviceLimit(limit); !status.ok()) return status;
        }
        if (!req->user_group().empty() && !call.state.userGroup(req->user_group())) {
            return notFoundf("user group '{}' does not exist", req->user_group());
        }
        if (limit != 0) account.deviceLimit = static_cast<int32_t>(limit);
        if (!req->user_group().empty()) account.userGroup = req->user_group();
        account.enforcedMfa = req->enforced_mfa();
        return grpc::Status::OK;
    });
}

// The account is found through requireManagedAccount, and deletion is refused for the account the
// caller is signed in with. After the account is erased, every token of that username is revoked.
grpc::Status DevManager::UserDelete(grpc::ServerContext* ctx, const pb::User::Username* req, pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kDeleteUser, req->username());
        auto account = requireManagedAccount(call, req->username());
        if (!account.ok()) return account.status;
        if (account->username == call.caller.username)
            return refused("you cannot delete the account you are signed in with");
        // The name is copied first because account refers into call.state.accounts, which erase_if
        // changes, and the token check below still needs the name.
        const std::string username = account->username;
        std::erase_if(call.state.accounts, [&](const Account& a) { return a.username == username; });
        call.tokens().revokeIf([&](const TokenRecord& r) { return r.username == username; });
        return grpc::Status::OK;
    });
}

// Sums upload and download bytes over the account's devices. Each device then gets its bytes and
// its integer percentage of that direction's total, truncated. For example, uploads of 300 and 100
// bytes give 75 and 25, and a zero total gives 0 for every device.
grpc::Status DevManager::UserGetTrafficStats(grpc::ServerContext* ctx, const pb::User::Username* req,
                                             pb::User::StatsInfo* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        auto account = requireAccount(call, req->username());
        if (!account.ok()) return account.status;
        int64_t up = 0, down = 0;
        for (const Device& d : account->devices) {
            up += d.trafficUpBytes;
            down += d.trafficDownBytes;
        }
        auto percent = [](int64_t part, int64_t whole) { return whole == 0 ? 0 : part * 100 / whole; };
        for (const Device& d : account->devices) {
            auto add = [&](pb::User::StatsInfo::TrafficInfo* t, int64_t bytes, int64_t total) {
                t->set_device_id(d.id);
                t->set_device_name(d.name);
                t->set_bytes(bytes);
                t->set_percent(percent(bytes, total));
            };
            add(reply->add_up(), d.trafficUpBytes, up);
            add(reply->add_down(), d.trafficDownBytes, down);
        }
        // used_bytes and package_used_bytes both take the account's trafficUsedBytes.
        reply->set_used_bytes(account->trafficUsedBytes);
        reply->set_package_used_bytes(account->trafficUsedBytes);
        if (const UserGroup* group = call.state.userGroup(account->userGroup)) {
            fillRule(group->rule, *reply->mutable_accesses());
        }
        return grpc::Status::OK;
    });
}

// Always returns the refusal and leaves the reply empty.
grpc::Status DevManager::ExportBatchUserList(grpc::ServerContext* ctx, const pb::Empty*,
                                             pb::User::BatchUser*) {
    return serve(ctx, __func__, [](Call&) {
        return refused("batch passwords are returned once, by UserCreateInBatch; none are kept to export");
    });
}

}  // namespace devmanager
