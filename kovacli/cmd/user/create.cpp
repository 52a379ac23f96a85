// kovacli user create: one regular or short-term user.
#include <fmt/ostream.h>

#include "cmd/user/shared/expire_at.h"
#include "cmd/user/user.h"
#include "cmdutil/account_types.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/password_rule.h"
#include "cmdutil/rules/new_user.h"
#include "cmdutil/secret_input.h"

namespace kova {
namespace {

struct UserCreateFlags {
    NewUser user;
    std::string expireAt;
};

// Hands checkNewUser a callback that fills the expire time from --expire-at, along with whether
// --expire was given. Whatever notice it sets is printed regardless of the outcome, and the status
// it returns decides whether the run goes ahead.
util::Status checkCreateUser(App& app, const cli::FlagSet& given, UserCreateFlags& flags) {
    std::string notice;
    const util::Status checked = checkNewUser(
        flags.user, [&](int64_t& expireTime) { return applyExpireAt(given, flags.expireAt, expireTime); },
        given.changed("expire"), notice);
    // The Manager keeps the expire time anyway; the notice only warns.
    app.out << notice;
    return checked;
}

// There are two layers of failure. A non-ok outer result means the call itself failed. An ok
// result that holds a non-ok status is the Manager's refusal, worded by userCreateError.
util::Status runUserCreate(App& app, const UserCreateFlags& flags) {
    pb::Empty reply;
    auto status = callAuthorizedForStatus(app, &ManagerClient::UserCreate, newUserRequest(flags.user), reply);
    if (!status.ok()) return status.error();
    if (!status->ok()) return userCreateError(*status);
    app.out << userCreatedLine(flags.user.username);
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
    f.stringVar(&flags->user.username, "username", "u", "", "Username for new user");
    f.stringVar(&flags->user.password, "password", "p", "", "Password for new user");
    f.stringVar(&flags->user.groupName, "group-name", "g", "", "User group name to join");
    cmd->registerFlagCompletion("group-name", completeUserGroupNames(app));
    // Defaults to regularUser, so a user created without --user-type is a regular user.
    f.stringVar(&flags->user.userType, "user-type", "t", std::string(kRegularUser),
                "User type (regularUser, shortTermUser)");
    f.int64Var(&flags->user.expireTime, "expire", "", 0, "Expiration date (in UNIX second)");
    addExpireAtFlag(*cmd, flags->expireAt);
    f.int32Var(&flags->user.deviceLimit, "device-limit", "", 3, "Device limit");
    f.boolVar(&flags->user.enforcedMfa, "enforced-mfa", "", false, "Enforced MFA");
    f.markRequired("username");
    f.markRequired("password");
    // Lets the password come from standard input, marked as a new password, instead of only from
    // the command line.
    readSecretsFromStdin(*cmd, app.in, {{.flag = "password", .what = "password", .isNew = true}});
    // The pre-run gets self.flags() so the check can tell which flags were actually given on the
    // command line.
    cmd->addPreRun([&app, flags](cli::Command& self, const cli::Args&) {
        return checkCreateUser(app, self.flags(), *flags);
    });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserCreate(app, *flags); };
    return cmd;
}

}  // namespace kova
