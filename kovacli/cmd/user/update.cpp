// kovacli user update: changes the device limit, group or MFA enforcement
// of a user and keeps the others. UserUpdate sets all three, so the user's
// values are read first, from the user listing (the one reply that holds
// them), and the ones not named are sent back as they were. With
// --from-file each CSV row is one such update; a user named twice is
// updated in row order, as the runner never runs two rows of one key at
// once (its read and write would interleave).
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "cmd/user/shared/group_lookup.h"
#include "cmd/user/shared/user_cells.h"
#include "cmd/user/shared/user_listing.h"
#include "cmd/user/user.h"
#include "cmdutil/bulk/row_runner.h"
#include "cmdutil/bulk/value_lookup.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/id_completion.h"
#include "cmdutil/paging.h"
#include "cmdutil/rules/user_rules.h"
#include "cmdutil/split.h"
#include "cmdutil/when_flag.h"

namespace kova {
namespace {

using UserEntry = pb::User::List::Content;

// What an update names; a field left empty keeps the user's value.
struct UserChange {
    std::string username;
    std::optional<int64_t> deviceLimit;  // already checked
    std::optional<std::string> group;
    std::optional<bool> enforcedMfa;
};

struct UserUpdateFlags {
    std::string username;
    int32_t deviceLimit = 0;
    std::string groupName;
    bool enforcedMfa = false;
    RowRunFlags rows;
};

// The flags that name a field.
constexpr std::array<const char*, 3> kFieldFlags = {"device-limit", "group-name", "enforced-mfa"};

// The columns of --from-file: the user's name, the key of each row, and
// the fields.
constexpr std::string_view kKeyColumn = "username";
constexpr std::string_view kDeviceLimitColumn = "device-limit";
constexpr std::string_view kGroupNameColumn = "group";
constexpr std::string_view kEnforcedMfaColumn = "enforced-mfa";
constexpr std::array<std::string_view, 4> kUpdateColumns = {kKeyColumn, kDeviceLimitColumn, kGroupNameColumn,
                                                            kEnforcedMfaColumn};

constexpr std::string_view kLookUpFailure = "failed to look up user";
constexpr std::string_view kUpdateFailure = "failed to update user";

// The user named exactly username, or the row's outcome when the listing
// failed. Its filter also matches names that merely contain username, so
// every page of what it matches is looked at.
struct FoundUser {
    std::optional<UserEntry> user;
    std::optional<RowOutcome> failure;
};

FoundUser findUser(App& app, const std::string& username) {
    auto tokens = app.tokens.load();
    if (!tokens.ok()) return {.failure = RowOutcome::stopRun(tokens.error())};
    std::optional<RowOutcome> refused;
    const auto callPage = [&](const pb::User::ListRequest& request) -> util::Result<pb::User::List> {
        pb::User::List reply;
        const grpc::Status status =
            callForStatus(app, &tokens->accessToken, &ManagerClient::RegularUserList, request, reply);
        if (status.ok()) return reply;
        refused = failedRead(status, kLookUpFailure);
        return util::Error(refused->text);
    };
    std::optional<UserEntry> found;
    const auto keep = [&found, &username](auto& users) {
        for (auto& user : users) {
            if (!found && user.username() == username) found = std::move(user);
        }
        return util::Status();
    };
    const util::Status walked = walkAllPages(
        newUserListRequest(username, ""), kAllPageSize, callPage, &pb::User::List::mutable_users,
        [&keep](pb::User::List& first, bool) { return keep(*first.mutable_users()); }, keep, std::cerr,
        false);
    if (!walked.ok()) return {.failure = refused ? *refused : RowOutcome::failed(walked.error())};
    return {.user = std::move(found)};
}

// A user's groups as a change shows them: the one name, "(none)", or a
// list, "[staff ops]".
template <typename Groups>
std::string groupsText(const Groups& groups) {
    if (groups.empty()) return "(none)";
    if (groups.size() == 1) return groups[0];
    return formatList(groups);
}

// The request that applies change to user, and the words of each field it
// changes ("device limit 3 -> 5"), escaped: none when nothing changes.
struct UpdatePlan {
    pb::User::UpdateRequest request;
    std::vector<std::string> changes;
};

util::Result<UpdatePlan> planUpdate(const UserEntry& user, const UserChange& change) {
    UpdatePlan plan;
    plan.request.set_username(user.username());

    const int64_t limit = change.deviceLimit.value_or(user.device_limit());
    if (limit < 0) {
        return util::Error(formatEscaped(
            "the Manager reports device limit {} for user '{}', which cannot be sent back: name the limit",
            limit, user.username()));
    }
    plan.request.set_device_limit(static_cast<uint32_t>(limit));
    if (limit != user.device_limit()) {
        plan.changes.push_back(fmt::format("device limit {} -> {}", user.device_limit(), limit));
    }

    // The request holds one group, so a user in several cannot keep them.
    const auto& groups = user.user_group();
    if (change.group) {
        plan.request.set_user_group(*change.group);
        if (groups.size() != 1 || groups[0] != *change.group) {
            plan.changes.push_back(formatEscaped("group {} -> {}", groupsText(groups), *change.group));
        }
    } else if (groups.size() > 1) {
        return util::Error(
            formatEscaped("user '{}' is in {} groups ({}) and an update keeps one: name the group",
                          user.username(), groups.size(), formatList(groups)));
    } else if (!groups.empty()) {
        plan.request.set_user_group(groups[0]);
    }

    const bool mfa = change.enforcedMfa.value_or(user.enforced_mfa());
    plan.request.set_enforced_mfa(mfa);
    if (mfa != user.enforced_mfa()) {
        plan.changes.push_back(fmt::format("enforced MFA {} -> {}", user.enforced_mfa(), mfa));
    }
    return plan;
}

// One update: the user read, then unless nothing changes the write, or in
// a dry run (groupExists set) the check that a group named exists.
RowOutcome updateUser(App& app, const UserChange& change, const LookupFunc* groupExists) {
    if (change.username.empty()) return RowOutcome::failed(util::Error("username cannot be empty"));
    FoundUser found = findUser(app, change.username);
    if (found.failure) return *found.failure;
    if (!found.user) {
        return RowOutcome::failed(util::Error(formatEscaped("user '{}' does not exist", change.username)));
    }
    auto plan = planUpdate(*found.user, change);
    if (!plan.ok()) return RowOutcome::failed(plan.error());
    if (plan->changes.empty()) {
        return RowOutcome::unchanged(formatEscaped("User '{}' unchanged\n", change.username));
    }
    const std::string changes = fmt::format("{}\n", fmt::join(plan->changes, ", "));
    if (groupExists) {
        if (change.group) {
            if (auto missing = missingUserGroup(*groupExists, *change.group)) return *missing;
        }
        return RowOutcome::done(formatEscaped("Would update user '{}': ", change.username) + changes);
    }
    auto call = callForRow(app, &ManagerClient::UserUpdate, plan->request, kUpdateFailure);
    if (call.failure) return *call.failure;
    return RowOutcome::done(formatEscaped("Updated user '{}': ", change.username) + changes);
}

// Before any call: with --from-file no field flag; without, at least one,
// each a value the update can take.
util::Status checkUpdateFlags(const UserUpdateFlags& flags, const cli::FlagSet& given) {
    if (given.changed("from-file")) {
        for (const char* name : kFieldFlags) {
            if (given.changed(name)) return combinedFlagsError("from-file", name);
        }
        return {};
    }
    if (std::ranges::none_of(kFieldFlags, [&given](const char* name) { return given.changed(name); })) {
        return util::Error("nothing to update: give --device-limit, --group-name or --enforced-mfa");
    }
    if (given.changed("device-limit")) {
        if (auto status = checkDeviceLimit(flags.deviceLimit); !status.ok()) return status;
    }
    if (given.changed("group-name") && flags.groupName.empty()) {
        return util::Error("--group-name cannot be empty");
    }
    return {};
}

UserChange changeOfFlags(const UserUpdateFlags& flags, const cli::FlagSet& given) {
    UserChange change{.username = flags.username};
    if (given.changed("device-limit")) change.deviceLimit = flags.deviceLimit;
    if (given.changed("group-name")) change.group = flags.groupName;
    if (given.changed("enforced-mfa")) change.enforcedMfa = flags.enforcedMfa;
    return change;
}

// The header of --from-file: every column known (openCsv has refused a
// repeated one), the username among them and at least one field.
util::Status checkUpdateColumns(const std::vector<std::string>& columns) {
    for (const std::string& column : columns) {
        if (std::ranges::find(kUpdateColumns, column) == kUpdateColumns.end()) {
            return util::Error(formatEscaped(
                "unknown column \"{}\": the columns are username, device-limit, group and enforced-mfa",
                column));
        }
    }
    if (std::ranges::find(columns, kKeyColumn) == columns.end()) {
        return util::Error("no username column");
    }
    if (columns.size() == 1) {
        return util::Error("nothing to update: give a device-limit, group or enforced-mfa column");
    }
    return {};
}

util::Result<std::unique_ptr<rows::Reader>> openUpdateRows(rows::ReadFn input) {
    auto reader = rows::openCsv(std::move(input));
    if (!reader.ok()) return reader.error();
    if (auto status = checkUpdateColumns((*reader)->columns()); !status.ok()) return status.error();
    return reader;
}

// A row's update: its non-empty cells.
util::Result<UserChange> changeOfRow(const rows::Row& row) {
    UserChange change{.username = *row.find(kKeyColumn)};
    const auto cell = [&row](std::string_view column) {
        const std::string* value = row.find(column);
        return value && !value->empty() ? value : nullptr;
    };
    if (const std::string* limit = cell(kDeviceLimitColumn)) {
        auto parsed = parseDeviceLimitCell(*limit);
        if (!parsed.ok()) return parsed.error();
        change.deviceLimit = *parsed;
    }
    if (const std::string* group = cell(kGroupNameColumn)) change.group = *group;
    if (const std::string* mfa = cell(kEnforcedMfaColumn)) {
        auto parsed = parseEnforcedMfaCell(*mfa);
        if (!parsed.ok()) return parsed.error();
        change.enforcedMfa = *parsed;
    }
    return change;
}

util::Status runUpdateRows(App& app, const RowRunFlags& flags) {
    const LookupFunc groupExists = lookUpUserGroupNames(app);
    const LookupFunc* dryRun = flags.dryRun ? &groupExists : nullptr;
    return runRows(app,
                   {.file = flags.file,
                    .words = {.one = "user", .many = "users", .done = "updated", .wouldDo = "would-update"},
                    .key = kKeyColumn,
                    .dryRun = flags.dryRun,
                    .json = flags.json,
                    .parallel = flags.parallel},
                   openUpdateRows, [&app, dryRun](const rows::Row& row) {
                       auto change = changeOfRow(row);
                       if (!change.ok()) return RowOutcome::failed(change.error());
                       return updateUser(app, *change, dryRun);
                   });
}

util::Status runUserUpdate(App& app, const UserUpdateFlags& flags, const cli::FlagSet& given) {
    if (!flags.rows.file.empty()) return runUpdateRows(app, flags.rows);
    const RowOutcome outcome = updateUser(app, changeOfFlags(flags, given), nullptr);
    if (!outcome.went()) return outcome.singleError(kUpdateFailure);
    app.out << outcome.text;
    return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUserUpdateCmd(App& app) {
    auto flags = std::make_shared<UserUpdateFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "update", "Update a user's device limit, group or MFA enforcement",
        "Change the device limit, user group or MFA enforcement of a regular user and keep the others as "
        "they are: the user's values are read first and the ones not named are sent back unchanged.\n"
        "With --from-file, each row of a CSV file is one update: a header row naming username and any of "
        "device-limit, group and enforced-mfa (true/false, yes/no, 1/0); an empty cell keeps the value.");
    auto& f = cmd->flags();
    f.stringVar(&flags->username, "username", "u", "", "Username of the user to update");
    cmd->registerFlagCompletion("username", completeUsernames(app));
    f.int32Var(&flags->deviceLimit, "device-limit", "", 0, "New device limit (1-99)");
    f.stringVar(&flags->groupName, "group-name", "g", "", "User group to put the user in");
    cmd->registerFlagCompletion("group-name", completeUserGroupNames(app));
    f.boolVar(&flags->enforcedMfa, "enforced-mfa", "", false,
              "Enforce MFA: '--enforced-mfa' or '--enforced-mfa=true' to enforce it, '--enforced-mfa=false' "
              "to stop enforcing it");
    f.markRequired("username");
    addRowRunFlags(*cmd, app, flags->rows,
                   {.file = "from-file",
                    .fileUsage = "Update the users in this CSV file, one a row (\"-\": standard input)"},
                   "username");
    cmd->addPreRun(
        [flags](cli::Command& self, const cli::Args&) { return checkUpdateFlags(*flags, self.flags()); });
    cmd->run = [&app, flags](cli::Command& self, const cli::Args&) {
        return runUserUpdate(app, *flags, self.flags());
    };
    return cmd;
}

}  // namespace kova
