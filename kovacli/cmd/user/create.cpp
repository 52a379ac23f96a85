// kovacli user create: one regular or short-term user.
#include <fmt/ostream.h>

#include "cmd/user/shared/user_rules.h"
#include "cmd/user/user.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/password_rule.h"
#include "cmdutil/secret_input.h"

namespace kova {
namespace {

struct UserCreateFlags {
    std::string username;
    std::string password;
    std::string userType;
    std::string groupName;
    int64_t expireTime = 0;
    std::string expireAt;
    int32_t deviceLimit = 0;
    bool enforcedMfa = false;
};

util::Status checkExpireTime(const cli::FlagSet& given, int64_t expireTime) {
    // Only typed seconds can be milliseconds by mistake.
    if (given.changed("expire") && expireTime > kLatestExpireSeconds) {
        return util::Error("invalid expire time format. Please use UNIX second (not millisecond)");
    }
    if (expiresInThePast(expireTime)) return pastExpireError();
    return {};
}

util::Status checkCreateUser(App& app, const cli::FlagSet& given, UserCreateFlags& flags) {
    if (auto st = validateUsername(flags.username, "username"); !st.ok()) return st;
    if (auto st = validatePassword(flags.password, "password"); !st.ok()) return st;
    if (flags.deviceLimit < 1 || flags.deviceLimit > 99)
        return util::Error("device limit must be between 1 and 99");
    if (auto st = applyExpireAt(given, flags.expireAt, flags.expireTime); !st.ok()) return st;
    if (flags.expireTime != 0) {
        if (auto st = checkExpireTime(given, flags.expireTime); !st.ok()) return st;
        // The Manager keeps the expire time anyway; the notice only warns.
        if (flags.userType == kRegularUser) {
            fmt::print(app.out, "The chosen user type is `regular`, expire time will be ignored\n");
        }
    }
    if (!isRegularAccountType(flags.userType)) {
        return util::Error("invalid user type. Must be one of: regularUser, shortTermUser");
    }
    if (flags.userType != kRegularUser && flags.expireTime == 0) {
        return util::Error("user type is not regularUser. Must set an expiration time");
    }
    return {};
}

util::Status runUserCreate(App& app, const UserCreateFlags& flags) {
    pb::User::CreateRequest request;
    request.set_username(flags.username);
    request.set_password(flags.password);
    request.set_account_type(flags.userType);
    request.set_expire_at(flags.expireTime);
    request.set_user_group(flags.groupName);
    request.set_enforced_mfa(flags.enforcedMfa);
    request.set_device_limit(flags.deviceLimit);

    pb::Empty reply;
    auto status = callAuthorizedForStatus(app, &ManagerClient::UserCreate, request, reply);
    if (!status.ok()) return status.error();
    if (!status->ok()) {
        if (isManagerPasswordRefusal(*status, ManagerPasswordWords::pattern)) {
            return util::Error(passwordRuleStatement("password"));
        }
        return util::errorf("user creation failed: {}", grpcErrorDesc(*status));
    }
    printEscaped(app.out, "Successfully created user named '{}'\n", flags.username);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUserCreateCmd(App& app) {
    auto flags = std::make_shared<UserCreateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "create", "Create regular user",
        fmt::format(
            "Create a regular user specifying username, password, user type and user group name to join. \n"
            "If want to create a short term user, please use --user-type shortTermUser\n\n{}",
            kPasswordPolicyHelp));
    auto& f = cmd->flags();
    f.stringVar(&flags->username, "username", "u", "", "Username for new user");
    f.stringVar(&flags->password, "password", "p", "", "Password for new user");
    f.stringVar(&flags->groupName, "group-name", "g", "", "User group name to join");
    cmd->registerFlagCompletion("group-name", completeUserGroupNames(app));
    f.stringVar(&flags->userType, "user-type", "t", std::string(kRegularUser),
                "User type (regularUser, shortTermUser)");
    f.int64Var(&flags->expireTime, "expire", "", 0, "Expiration date (in UNIX second)");
    addExpireAtFlag(*cmd, flags->expireAt);
    f.int32Var(&flags->deviceLimit, "device-limit", "", 3, "Device limit");
    f.boolVar(&flags->enforcedMfa, "enforced-mfa", "", false, "Enforced MFA");
    f.markRequired("username");
    f.markRequired("password");
    readSecretsFromStdin(*cmd, app.in, {{.flag = "password", .what = "password", .isNew = true}});
    cmd->addPreRun([&app, flags](cli::Command& self, const cli::Args&) {
        return checkCreateUser(app, self.flags(), *flags);
    });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserCreate(app, *flags); };
    return cmd;
}

}  // namespace kova
