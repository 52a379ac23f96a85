// --json on the read commands: the Manager's reply as one JSON document for
// scripts, instead of the human layout.
//
//   addJsonFlag(*cmd, app, flags->json);
//   ...call the Manager, same checks as without --json...
//   if (flags.json) return printJson(app, *reply);
//   ...print the human layout...
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "client/app.h"
#include "cmdutil/json/value.h"
#include "jq/value.h"
#include "util/error.h"

namespace kova {

inline constexpr std::string_view kJsonUsage = "print the Manager's reply as JSON";

// Declares --json (no shorthand) bound to json, and --jq EXPR, which sets
// json and passes the JSON through the filter (filterJsonLines), compiled
// before the command runs.
void addJsonFlag(cli::Command& cmd, App& app, bool& json, std::string_view usage = kJsonUsage);

// The reply in the protobuf JSON mapping with the schema's field names, on
// one line followed by a line feed. Every field is present whatever the
// Manager filled in: defaults as such, unset sub-messages as null (the
// mapping would leave them out), so one reply type always has the same keys.
util::Status printJson(App& app, const google::protobuf::Message& reply);

// A list reply of many pages written as its pages arrive, byte for byte
// the document printJson writes of the first reply holding every page's
// items, without holding them all (but for --jq, which filters the whole
// document, built as a value):
//
//   JsonListWriter json(app.out, field);  // field: the reply's repeated field of items
//   json.begin(firstReply);               // the reply up to the end of its own items
//   json.add(item);                       // each item of a later page
//   json.end();                           // the rest of the reply
class JsonListWriter {
public:
    JsonListWriter(std::ostream& out, const google::protobuf::FieldDescriptor& items);

    util::Status begin(const google::protobuf::Message& first);
    util::Status add(const google::protobuf::Message& item);
    void end();

private:
    // One item's JSON, after a comma unless it is the first.
    void write(std::string_view item);

    std::ostream& out_;
    const google::protobuf::FieldDescriptor& items_;
    std::string tail_;  // what end() writes: the fields after the items
    bool none_ = true;  // no item written yet
    // With --jq: the document without its items, and the items.
    JsonValueBuilder values_;
    std::optional<jq::Value> filtered_;
    std::optional<jq::Value> filteredItems_;
};

// Where a command's informative notices go: nowhere with --json, so that
// standard output stays one JSON document.
std::ostream& noticeOut(App& app, bool json);

}  // namespace kova
