// kovacli user create-batch: many users at once. The Manager generates their
// passwords and returns them once; the result file is their only copy, so
// it never replaces another file and falls back to the token store's
// directory when the working directory cannot take it. When neither can,
// the credentials go to standard output: they are never lost.
#include <fmt/ostream.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "client/call.h"
#include "cmd/user/shared/expire_at.h"
#include "cmd/user/shared/password_file.h"
#include "cmd/user/user.h"
#include "cmdutil/account_types.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/rules/user_rules.h"
#include "util/file.h"

namespace kova {
namespace {

struct UserCreateBatchFlags {
    std::string usernamePrefix;
    int32_t count = 0;
    std::string groupName;
    std::string accountType;
    int64_t expireTime = 0;
    std::string expireAt;
    int32_t deviceLimit = 0;
    bool enforcedMfa = false;
};

using CreatedUsers = google::protobuf::RepeatedPtrField<pb::User::CreateResult::Info>;

util::Status checkCreateBatch(const cli::FlagSet& given, UserCreateBatchFlags& flags) {
    if (auto st = validateUsername(flags.usernamePrefix, "username prefix"); !st.ok()) return st;
    if (!isRegularAccountType(flags.accountType)) {
        return util::errorf("invalid account type '{}'. Must be one of: 'regularUser', 'shortTermUser'",
                            flags.accountType);
    }
    if (auto st = applyExpireAt(given, flags.expireAt, flags.expireTime); !st.ok()) return st;
    if (flags.expireTime != 0 && expiresInThePast(flags.expireTime)) return pastExpireError();
    if (flags.count <= 0) return util::Error("count must be greater than 0");
    return {};
}

// A JSON array of {"username", "password"} objects, two-space indent, keys
// with empty values left out, no final newline.
std::string encodeBatchUsers(const CreatedUsers& users) {
    std::string out = "[";
    for (int i = 0; i < users.size(); ++i) {
        appendUserEntry(out, i == 0, users[i].username(), users[i].password());
    }
    out += "\n]";
    return out;
}

util::Status writeAndClose(int fd, const std::string& path, std::string_view content) {
    std::string_view failedOp;
    while (failedOp.empty() && !content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            failedOp = "write";
        else
            content.remove_prefix(static_cast<size_t>(n));
    }
    const int err = errno;
    if (::close(fd) != 0 && failedOp.empty()) return util::osError("close", path, errno);
    if (!failedOp.empty()) return util::osError(failedOp, path, err);
    return {};
}

// Creates a new result file in dir (see createNewFile). Returns its path.
util::Result<std::string> createBatchFile(const std::string& dir, const std::string& stamp,
                                          std::string_view content) {
    auto file = createNewFile(dir, "user_batch_", stamp);
    if (!file.ok()) return file.error();
    if (auto st = writeAndClose(file->fd, file->path, content); !st.ok()) {
        ::unlink(file->path.c_str());  // a half-written file is no use to anyone
        return st.error();
    }
    return file->path;
}

util::Result<std::string> writeInWorkingDirectory(const std::string& stamp, std::string_view content) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
        return util::errorf("failed to get working directory: getcwd: {}", std::strerror(errno));
    }
    return createBatchFile(cwd, stamp, content);
}

util::Result<std::string> saveBatchFile(App& app, std::string_view content) {
    const std::string stamp = fileStamp();
    auto saved = writeInWorkingDirectory(stamp, content);
    if (saved.ok()) return saved;
    auto bothFailed = [&](const util::Error& fallbackError) {
        return util::errorf("failed to write user batch info to file: {}; {}", saved.error(), fallbackError);
    };
    auto dir = tokenStoreDirectory(app.tokens);
    if (!dir.ok()) return bothFailed(dir.error());
    printEscaped(app.out,
                 "Could not write the file in the working directory ({}); writing it to {} instead\n",
                 saved.error(), *dir);
    auto fallback = createBatchFile(*dir, stamp, content);
    if (!fallback.ok()) return bothFailed(fallback.error());
    return fallback;
}

// The last resort: the credentials exist nowhere else, so they are shown,
// and the command still fails for want of the file.
util::Error printCredentialsInstead(App& app, std::string_view content, const util::Error& why) {
    fmt::print(app.out, "{}\n", content);
    return util::errorf("{}; the users were created; their credentials are printed above", why);
}

util::Status runUserCreateBatch(App& app, const UserCreateBatchFlags& flags) {
    pb::User::CreateBatch request;
    request.set_user_prefix(flags.usernamePrefix);
    request.set_user_total(flags.count);
    request.set_expire_at(flags.expireTime);
    request.set_user_group(flags.groupName);
    request.set_account_type(flags.accountType);
    request.set_device_limit(flags.deviceLimit);
    request.set_enforced_mfa(flags.enforcedMfa);
    // The Manager creates the users even when we stop waiting, and their
    // passwords come back only in this reply.
    auto reply = callAuthorized(app, &ManagerClient::UserCreateInBatch, request, "batch creation failed",
                                Deadline::exempt);
    if (!reply.ok()) return reply.error();
    if (reply->users().empty()) {
        return util::Error("all users failed to create, please check the user group name if it exists");
    }

    printEscaped(app.out, "Successfully created {} users with prefix '{}'\n", reply->users().size(),
                 flags.usernamePrefix);
    fmt::print(app.out, "Writing batch-created user file...\n");
    const std::string content = encodeBatchUsers(reply->users());
    auto path = saveBatchFile(app, content);
    if (!path.ok()) return printCredentialsInstead(app, content, path.error());
    printEscaped(app.out, "Successfully exported user batch info to file: {}\n", *path);
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUserCreateBatchCmd(App& app) {
    auto flags = std::make_shared<UserCreateBatchFlags>();
    auto cmd = std::make_unique<cli::Command>("create-batch", "Batch create users",
                                              "Create multiple users with specified prefix and settings");
    auto& f = cmd->flags();
    f.stringVar(&flags->usernamePrefix, "username", "u", "", "Username prefix for batch creation");
    f.int32Var(&flags->count, "count", "c", 0, "Number of users to create");
    f.stringVar(&flags->groupName, "group-name", "g", "", "User group name to join");
    cmd->registerFlagCompletion("group-name", completeUserGroupNames(app));
    f.stringVar(&flags->accountType, "account-type", "t", std::string(kRegularUser),
                "Account type (regularUser, shortTermUser)");
    f.int64Var(&flags->expireTime, "expire", "", 0, "Expiration date (in UNIX second)");
    addExpireAtFlag(*cmd, flags->expireAt);
    f.int32Var(&flags->deviceLimit, "device-limit", "", 3, "Device limit");
    f.boolVar(&flags->enforcedMfa, "enforced-mfa", "", false, "Enforced MFA");
    f.markRequired("username");
    f.markRequired("count");
    cmd->addPreRun(
        [flags](cli::Command& self, const cli::Args&) { return checkCreateBatch(self.flags(), *flags); });
    cmd->run = [&app, flags](cli::Command&, const cli::Args&) { return runUserCreateBatch(app, *flags); };
    return cmd;
}

}  // namespace kova
