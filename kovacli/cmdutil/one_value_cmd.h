// The shape of the commands that act on one thing named by one required
// flag (the deletes by id or name, the account switches by --username):
// fill the request from the flag, make one authorised call, print one line.
// Each command keeps its own texts, as data:
//
//   return newOneValueCmd(app,
//       {.use = "delete", .shortText = "delete network", .longText = "...",
//        .flag = {"id", "", "network ID to be deleted"},
//        .failure = "network delete failed", .success = "Successfully deleted network '{}'\n"},
//       &ManagerClient::NetworkDelete, [](pb::Network::Id& r, const std::string& id) { r.set_id(id); },
//       completeNetworkIds(app));
#pragma once

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <memory>
#include <string>
#include <type_traits>

#include "cli/command.h"
#include "client/call.h"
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

template <typename Req, typename Resp>
std::unique_ptr<cli::Command> newOneValueCmd(App& app, const OneValueTexts& texts, Method<Req, Resp> method,
                                             std::type_identity_t<void (*)(Req&, const std::string&)> fill,
                                             cli::CompletionFunc complete) {
    auto value = std::make_shared<std::string>();
    auto cmd = std::make_unique<cli::Command>(texts.use, texts.shortText, texts.longText);
    cmd->flags().stringVar(value.get(), texts.flag.name, texts.flag.shorthand, "", texts.flag.usage);
    cmd->flags().markRequired(texts.flag.name);
    cmd->registerFlagCompletion(texts.flag.name, std::move(complete));
    cmd->run = [&app, texts, method, fill, value](cli::Command&, const cli::Args&) -> util::Status {
        Req request;
        fill(request, *value);
        auto done = callAuthorized(app, method, request, texts.failure);
        if (!done.ok()) return done.error();
        printEscaped(app.out, fmt::runtime(texts.success), *value);
        return {};
    };
    return cmd;
}

}  // namespace kova
