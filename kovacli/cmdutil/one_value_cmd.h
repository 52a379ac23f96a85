// The shape of the commands that act on one thing named by one required
// flag (the deletes by id or name, the account switches by --username):
// fill the request from the flag, make one authorised call, print one line.
// Each command keeps its own texts, as data:
//
//   return newOneValueCmd(app,
//       {.use = "mfa-enable", .shortText = "...", .longText = "...",
//        .flag = {"username", "u", "..."},
//        .failure = "failed to enable MFA", .success = "Successfully enabled MFA for {}\n"},
//       &ManagerClient::AuthEnableUserMfa,
//       [](pb::User::Username& r, const std::string& v) { r.set_username(v); }, completeUsernames(app));
//
// The deletes also take their values from a file (--from-file, one a line)
// through the row runner, each line the request of the single command:
//
//   return newDeleteCmd(app,
//       {.use = "delete", .shortText = "delete network", .longText = "...",
//        .flag = {"id", "", "network ID to be deleted"}, .failure = "network delete failed",
//        .thing = "network '{}'", .one = "network", .many = "networks"},
//       &ManagerClient::NetworkDelete, [](pb::Network::Id& r, const std::string& id) { r.set_id(id); },
//       completeNetworkIds(app), lookUpNetworkIds);
#pragma once

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "cli/command.h"
#include "client/call.h"
#include "cmdutil/bulk/row_runner.h"
#include "cmdutil/bulk/value_lookup.h"
#include "cmdutil/escaped_print.h"

namespace kova {

struct OneValueFlag {
    const char* name;
    const char* shorthand;
    const char* usage;
};

struct OneValueTexts {
    const char* use;
    const char* shortText;
    const char* longText;
    OneValueFlag flag;
    const char* failure;  // the words before a failed call's reason
    const char* success;  // the line printed after the call; {} is the value
};

// Fills a request from the value.
template <typename Req>
using FillRequest = std::type_identity_t<void (*)(Req&, const std::string&)>;

namespace detail {

// The command with its one flag, required, bound to value.
inline std::unique_ptr<cli::Command> oneValueCommand(const char* use, const char* shortText,
                                                     const char* longText, const OneValueFlag& flag,
                                                     std::string& value, cli::CompletionFunc complete) {
    auto cmd = std::make_unique<cli::Command>(use, shortText, longText);
    cmd->flags().stringVar(&value, flag.name, flag.shorthand, "", flag.usage);
    cmd->flags().markRequired(flag.name);
    cmd->registerFlagCompletion(flag.name, std::move(complete));
    return cmd;
}

// The one call for value: done with the success line (success with {} the
// value, escaped), else the failure as failedCall words it; so a run of
// rows and the single command say the same.
template <typename Req, typename Resp>
RowOutcome actOnValue(App& app, Method<Req, Resp> method, FillRequest<Req> fill, std::string_view failure,
                      std::string_view success, const std::string& value) {
    Req request;
    fill(request, value);
    auto call = callForRow(app, method, request, failure);
    if (call.failure) return *call.failure;
    return RowOutcome::done(formatEscaped(fmt::runtime(success), value));
}

// The single command's end: the success line, or the failure (failure
// the words before its reason) as its error.
inline util::Status finishOneValue(App& app, const RowOutcome& outcome, std::string_view failure) {
    if (outcome.kind != RowOutcome::Kind::done) return outcome.singleError(failure);
    app.out << outcome.text;
    return {};
}

}  // namespace detail

template <typename Req, typename Resp>
std::unique_ptr<cli::Command> newOneValueCmd(App& app, const OneValueTexts& texts, Method<Req, Resp> method,
                                             FillRequest<Req> fill, cli::CompletionFunc complete) {
    auto value = std::make_shared<std::string>();
    auto cmd = detail::oneValueCommand(texts.use, texts.shortText, texts.longText, texts.flag, *value,
                                       std::move(complete));
    cmd->run = [&app, texts, method, fill, value](cli::Command&, const cli::Args&) {
        return detail::finishOneValue(
            app, detail::actOnValue(app, method, fill, texts.failure, texts.success, *value), texts.failure);
    };
    return cmd;
}

struct DeleteTexts {
    const char* use;
    const char* shortText;
    const char* longText;
    OneValueFlag flag;
    const char* failure;  // the words before a failed call's reason
    // What the value names, {} the value: "user named {}" in the success
    // line "Successfully deleted user named bob", the dry run's "Would
    // delete user named bob" and "user named bob does not exist".
    const char* thing;
    const char* one;   // "user"
    const char* many;  // "users"
};

// A delete of one thing named by the flag, or with --from-file of each one
// the file names (see cmdutil/bulk/row_runner.h); --dry-run checks each with
// what lookUp makes for the run.
template <typename Req, typename Resp>
std::unique_ptr<cli::Command> newDeleteCmd(App& app, const DeleteTexts& texts, Method<Req, Resp> method,
                                           FillRequest<Req> fill, cli::CompletionFunc complete,
                                           LookupFunc (*lookUp)(App&)) {
    struct Flags {
        std::string value;
        RowRunFlags rows;
    };
    auto flags = std::make_shared<Flags>();
    auto cmd = detail::oneValueCommand(texts.use, texts.shortText, texts.longText, texts.flag, flags->value,
                                       std::move(complete));
    const std::string fileUsage =
        fmt::format("Delete the {} listed in this file, one {} per line (\"-\": standard input)", texts.many,
                    texts.flag.name);
    addRowRunFlags(*cmd, app, flags->rows, {.file = "from-file", .fileUsage = fileUsage}, texts.flag.name);
    cmd->run = [&app, texts, method, fill, lookUp, flags](cli::Command&, const cli::Args&) -> util::Status {
        const std::string success = fmt::format("Successfully deleted {}\n", texts.thing);
        if (flags->rows.file.empty()) {
            return detail::finishOneValue(
                app, detail::actOnValue(app, method, fill, texts.failure, success, flags->value),
                texts.failure);
        }
        const std::string column = texts.flag.name;
        RowFunc doRow = [&app, texts, method, fill, success, column](const rows::Row& row) {
            return detail::actOnValue(app, method, fill, texts.failure, success, *row.find(column));
        };
        if (flags->rows.dryRun) {
            doRow = [texts, column, exists = lookUp(app)](const rows::Row& row) {
                const std::string& value = *row.find(column);
                const Presence presence = exists(value);
                if (presence.failure) return *presence.failure;
                if (!presence.found) {
                    return RowOutcome::failed(
                        util::Error(fmt::format(fmt::runtime(texts.thing), value) + " does not exist"));
                }
                return RowOutcome::done(
                    formatEscaped(fmt::runtime(fmt::format("Would delete {}\n", texts.thing)), value));
            };
        }
        return runRows(
            app,
            {.file = flags->rows.file,
             .words = {.one = texts.one, .many = texts.many, .done = "deleted", .wouldDo = "would-delete"},
             .key = column,
             .skipRepeats = true,
             .dryRun = flags->rows.dryRun,
             .json = flags->rows.json,
             .parallel = flags->rows.parallel},
            valueListRows(column), doRow);
    };
    return cmd;
}

}  // namespace kova
