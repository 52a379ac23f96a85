// --json on the read commands: the Manager's reply as one JSON document for
// scripts, instead of the human layout.
//
//   addJsonFlag(*cmd, flags->json);
//   ...call the Manager, same checks as without --json...
//   if (flags.json) return printJson(app, *reply);
//   ...print the human layout...
#pragma once

#include <google/protobuf/message.h>

#include <ostream>
#include <string_view>

#include "cli/command.h"
#include "client/app.h"
#include "util/error.h"

namespace kova {

inline constexpr std::string_view kJsonUsage = "print the Manager's reply as JSON";

// Declares --json (no shorthand) bound to json.
void addJsonFlag(cli::Command& cmd, bool& json, std::string_view usage = kJsonUsage);

// The reply in the protobuf JSON mapping with the schema's field names, on
// one line followed by a line feed. Every field is present whatever the
// Manager filled in: defaults as such, unset sub-messages as null (the
// mapping would leave them out), so one reply type always has the same keys.
util::Status printJson(App& app, const google::protobuf::Message& reply);

// Where a command's informative notices go: nowhere with --json, so that
// standard output stays one JSON document.
std::ostream& noticeOut(App& app, bool json);

}  // namespace kova
