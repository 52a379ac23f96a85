// kovacli user import FILE|-: one user create per row of a CSV or JSON
// Lines file, through the row runner. Each row is checked as user create
// checks its flags and sent as the same request. A row without a password
// gets a generated one, saved before its user is created (see
// cmd/user/shared/password_file.h). With several rows at work at once, a
// name's repeats are found on the runner's main thread, in row order.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>
#include <unordered_map>

#include "cmd/user/shared/expire_at.h"
#include "cmd/user/shared/group_lookup.h"
#include "cmd/user/shared/password_file.h"
#include "cmd/user/shared/user_cells.h"
#include "cmd/user/user.h"
#include "cmdutil/bulk/row_runner.h"
#include "cmdutil/bulk/value_lookup.h"
#include "cmdutil/escaped_print.h"
#include "cmdutil/json/output.h"
#include "cmdutil/password_rule.h"
#include "cmdutil/rules/new_user.h"
#include "cmdutil/stderr_line.h"
#include "cmdutil/when_flag.h"
#include "util/fd_ostream.h"

namespace kova {
// Named, so that its names stay apart from those of the other user
// commands built with it in one unit.
namespace user_import {
namespace {

constexpr std::string_view kUsernameColumn = "username";
constexpr std::string_view kPasswordColumn = "password";
constexpr std::string_view kGroupColumn = "group";
constexpr std::string_view kTypeColumn = "type";
constexpr std::string_view kExpireAtColumn = "expire-at";
constexpr std::string_view kDeviceLimitColumn = "device-limit";
constexpr std::string_view kEnforcedMfaColumn = "enforced-mfa";
constexpr std::array<std::string_view, 7> kColumns = {kUsernameColumn,   kPasswordColumn, kGroupColumn,
                                                      kTypeColumn,       kExpireAtColumn, kDeviceLimitColumn,
                                                      kEnforcedMfaColumn};

constexpr std::string_view kCsv = "csv";
constexpr std::string_view kJsonLines = "jsonl";

struct UserImportFlags {
    std::string format;  // empty: from the file name
    bool dryRun = false;
    bool json = false;
    int32_t parallel = kDefaultParallel;
};

util::Status checkColumn(std::string_view column) {
    if (std::ranges::find(kColumns, column) != kColumns.end()) return {};
    return util::Error(formatEscaped(
        "unknown column \"{}\": the columns are username, password, group, type, expire-at, device-limit and "
        "enforced-mfa",
        column));
}

// The CSV header: every column known (openCsv has refused a repeated one),
// the username among them.
util::Status checkColumns(const std::vector<std::string>& columns) {
    for (const std::string& column : columns) {
        if (auto status = checkColumn(column); !status.ok()) return status;
    }
    if (std::ranges::find(columns, kUsernameColumn) == columns.end())
        return util::Error("no username column");
    return {};
}

util::Result<std::unique_ptr<rows::Reader>> openCsvUsers(rows::ReadFn input) {
    auto reader = rows::openCsv(std::move(input));
    if (!reader.ok()) return reader.error();
    if (auto status = checkColumns((*reader)->columns()); !status.ok()) return status.error();
    return reader;
}

// JSON Lines rows name their own columns: each row's are checked with it.
util::Result<std::unique_ptr<rows::Reader>> openJsonLinesUsers(rows::ReadFn input) {
    return rows::openJsonLines(std::move(input));
}

// --format, else the file name's: ".jsonl" is JSON Lines, anything else CSV.
util::Result<OpenRows> rowsFormat(const std::string& format, const std::string& file) {
    const std::string_view chosen = !format.empty()            ? std::string_view(format)
                                    : file.ends_with(".jsonl") ? kJsonLines
                                                               : kCsv;
    if (chosen == kCsv) return OpenRows(openCsvUsers);
    if (chosen == kJsonLines) return OpenRows(openJsonLinesUsers);
    return invalidFlagValue("format", format, "want csv or jsonl");
}

// A non-empty cell of the row, or nullptr.
const std::string* cellOf(const rows::Row& row, std::string_view column) {
    const std::string* value = row.find(column);
    return value && !value->empty() ? value : nullptr;
}

// The user a row names, its empty cells user create's defaults. The expire
// time is left to checkNewUser, in user create's order.
util::Result<NewUser> userOfRow(const rows::Row& row) {
    for (const rows::Field& field : row.fields) {
        if (auto status = checkColumn(field.name); !status.ok()) return status.error();
    }
    NewUser user;
    if (const std::string* username = row.find(kUsernameColumn)) user.username = *username;
    if (const std::string* password = cellOf(row, kPasswordColumn)) user.password = *password;
    if (const std::string* group = cellOf(row, kGroupColumn)) user.groupName = *group;
    if (const std::string* type = cellOf(row, kTypeColumn)) user.userType = *type;
    if (const std::string* limit = cellOf(row, kDeviceLimitColumn)) {
        auto parsed = parseDeviceLimitCell(*limit);
        if (!parsed.ok()) return parsed.error();
        user.deviceLimit = static_cast<int32_t>(*parsed);
    }
    if (const std::string* mfa = cellOf(row, kEnforcedMfaColumn)) {
        auto parsed = parseEnforcedMfaCell(*mfa);
        if (!parsed.ok()) return parsed.error();
        user.enforcedMfa = *parsed;
    }
    return user;
}

// Codes of a create that may still be under way: cut off in flight, or
// UNKNOWN (the Manager failed in a way it could not name). The Manager may
// still create the user after a lookup found none, so no lookup can clear it.
bool mayStillCreate(grpc::StatusCode code) {
    return endsCallCutOff(code) || code == grpc::StatusCode::UNKNOWN;
}

// A failed create as the row's outcome, in user create's words; one cut
// off in flight says only why, the runner saying it may have been created.
RowOutcome createFailure(const CallStatus& status) {
    RowOutcome outcome = failedCall(status, "");
    if (outcome.kind != RowOutcome::Kind::uncertain) outcome.text = userCreateError(status).message();
    return outcome;
}

// What a failed row's line and the summary say of the passwords kept for
// users whose creation is uncertain.
constexpr std::string_view kPasswordStays =
    "; its password stays in the password file in case the user was created";

std::string passwordsKept(std::size_t count) {
    if (count == 1) return "; 1 password kept in case its user was created";
    return fmt::format("; {} passwords kept in case their users were created", count);
}

class Importer {
public:
    Importer(App& app, const UserImportFlags& flags)
        : app_(app),
          flags_(flags),
          passwords_(app),
          exists_(lookUpUsernames(app)),
          groupExists_(flags.dryRun ? lookUpUserGroupNames(app) : nullptr) {}

    // On the runner's main thread, in row order.
    std::optional<RowOutcome> checkRepeat(const rows::Row& row) {
        if (const std::string* username = row.find(kUsernameColumn)) {
            const auto [first, isNew] = firstRows_.emplace(*username, row.line);
            if (!isNew) return RowOutcome::failed(util::errorf("repeats row {}", first->second));
        }
        return std::nullopt;
    }

    // On any of the runner's threads.
    RowOutcome row(const rows::Row& row) {
        auto user = userOfRow(row);
        if (!user.ok()) return RowOutcome::failed(user.error());
        const std::string* expireAt = cellOf(row, kExpireAtColumn);
        const SetExpireTime setExpireTime = [expireAt](int64_t& expireTime) -> util::Status {
            if (!expireAt) return {};
            auto seconds = expireAtSeconds(*expireAt);
            if (!seconds.ok()) return seconds.error();
            expireTime = *seconds;
            return {};
        };
        // A dry run checks a generated password too, and saves none.
        const bool generate = user->password.empty();
        if (generate) {
            auto password = generatePassword();
            if (!password.ok()) return RowOutcome::stopRun(password.error());
            user->password = *password;
        }
        std::string notice;
        if (auto status = checkNewUser(*user, setExpireTime, false, notice); !status.ok()) {
            return RowOutcome::failed(status.error());
        }
        if (flags_.dryRun) return checkCreatable(*user);
        return create(*user, generate, notice);
    }

    // The password file's path, once the run is over; empty when it keeps
    // no password.
    const std::string& passwordFile() {
        passwords_.removeIfEmpty();
        return passwords_.path();
    }

    // How many passwords the file keeps for users whose creation failed in
    // doubt.
    std::size_t keptInDoubt() const { return keptInDoubt_; }

private:
    // In the Manager's order: the name free, then the group there.
    RowOutcome checkCreatable(const NewUser& user) {
        const Presence presence = exists_(user.username);
        if (presence.failure) return *presence.failure;
        if (presence.found) {
            return RowOutcome::failed(util::Error(formatEscaped("user '{}' already exists", user.username)));
        }
        if (!user.groupName.empty()) {
            if (auto missing = missingUserGroup(groupExists_, user.groupName)) return *missing;
        }
        return RowOutcome::done(formatEscaped("Would create user named '{}'\n", user.username));
    }

    RowOutcome create(const NewUser& user, bool generated, const std::string& notice) {
        // The password is saved before the user can exist; a run that
        // cannot save it stops here.
        std::optional<PasswordFile::Entry> saved;
        if (generated) {
            auto entry = passwords_.add(user.username, user.password);
            if (!entry.ok()) return RowOutcome::stopRun(entry.error());
            saved = *entry;
        }
        pb::Empty reply;
        auto status = callAuthorizedForStatus(app_, &ManagerClient::UserCreate, newUserRequest(user), reply);
        const bool created = status.ok() && status->ok();
        RowOutcome outcome = created       ? RowOutcome::done(notice + userCreatedLine(user.username))
                             : status.ok() ? createFailure(*status)
                                           : RowOutcome::stopRun(status.error());
        if (!saved) return outcome;
        // Without a status the call was never sent.
        if (created || (status.ok() && mayExist(user.username, status->error_code()))) {
            passwords_.keep(*saved);
            if (!created) {
                ++keptInDoubt_;
                outcome.text += kPasswordStays;
            }
        } else if (auto taken = passwords_.takeBack(*saved); !taken.ok()) {
            return RowOutcome::stopRun(taken.error());
        }
        return outcome;
    }

    // Whether the user of a failed create may exist all the same. A Manager
    // may make the user and then fail (INTERNAL when its state cannot be
    // saved), and an answer that cannot be read tells nothing: only a
    // refusal of the name as taken, or the Manager's word that it has no
    // such user, clears it.
    bool mayExist(const std::string& username, grpc::StatusCode code) {
        if (code == grpc::StatusCode::ALREADY_EXISTS) return false;
        if (mayStillCreate(code)) return true;
        // A read of the one user (UserGet, as user info asks): NOT_FOUND
        // says it is absent, where the listing's filter matches parts of
        // names too. A lookup that fails leaves the doubt.
        const Presence presence = exists_(username);
        return presence.found || presence.failure;
    }

    App& app_;
    const UserImportFlags& flags_;
    PasswordFile passwords_;
    LookupFunc exists_;
    LookupFunc groupExists_;  // in a dry run
    std::atomic<std::size_t> keptInDoubt_ = 0;
    // The row of each name's first appearance.
    std::unordered_map<std::string, std::size_t> firstRows_;
};

// The password file's path goes to standard output, else (with --json, or
// when standard output cannot take it) to standard error: it is the one
// pointer to the passwords.
void printPasswordFile(App& app, bool json, const std::string& path) {
    const std::string line = formatEscaped("Generated passwords saved to file: {}", path);
    if (!json) {
        app.out << line << '\n';
        if (util::flushError(app.out) == 0) return;
    }
    printStderrLine(line);
}

util::Status runUserImport(App& app, const UserImportFlags& flags, const std::string& file) {
    auto open = rowsFormat(flags.format, file);
    if (!open.ok()) return open.error();
    Importer importer(app, flags);
    const util::Status ran =
        runRows(app,
                {.file = file,
                 .words = {.one = "user", .many = "users", .done = "created", .wouldDo = "would-create"},
                 .key = kUsernameColumn,
                 .dryRun = flags.dryRun,
                 .json = flags.json,
                 .parallel = flags.parallel,
                 .checkInOrder = [&importer](const rows::Row& row) { return importer.checkRepeat(row); }},
                *open, [&importer](const rows::Row& row) { return importer.row(row); });
    if (!importer.passwordFile().empty()) printPasswordFile(app, flags.json, importer.passwordFile());
    if (ran.ok() || importer.keptInDoubt() == 0) return ran;
    return util::Error(ran.error().message() + passwordsKept(importer.keptInDoubt()));
}

}  // namespace
}  // namespace user_import

std::unique_ptr<cli::Command> newUserImportCmd(App& app) {
    auto flags = std::make_shared<user_import::UserImportFlags>();
    auto cmd = std::make_unique<cli::Command>(
        "import FILE|-", "Create the users of a CSV or JSON Lines file",
        fmt::format(
            "Create one user per row of FILE (\"-\": standard input), CSV with a header row or JSON Lines.\n"
            "Columns: username (required), password, group, type (regularUser, shortTermUser), expire-at\n"
            "(as --expire-at of user create), device-limit (default 3) and enforced-mfa (true/false, yes/no,\n"
            "1/0). A row without a password gets a generated one; generated passwords are saved to a\n"
            "file (mode 0600) whose path is printed.\n\n{}",
            kPasswordPolicyHelp));
    cmd->takesArgs = true;
    cmd->argsAreFiles = true;
    auto& f = cmd->flags();
    f.stringVar(&flags->format, "format", "", "",
                "The file's format: csv or jsonl (default: jsonl for a .jsonl file name, else csv)");
    f.boolVar(&flags->dryRun, "dry-run", "", false,
              "Create nothing; check each row, and that the Manager has no such user yet");
    addJsonFlag(*cmd, app, flags->json, "Print one JSON object per row, a line each");
    addParallelFlag(*cmd, flags->parallel);
    cmd->run = [&app, flags](cli::Command&, const cli::Args& args) -> util::Status {
        if (args.size() != 1) return util::Error("user import takes one file name (\"-\": standard input)");
        return user_import::runUserImport(app, *flags, args[0]);
    };
    return cmd;
}

}  // namespace kova
