#include "cmdutil/json/output.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/json_util.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cmdutil/json/jq.h"
#include "cmdutil/json/value.h"

namespace kova {
namespace {

namespace protobuf = google::protobuf;
// Ordered, so the keys keep the schema's order.
using Json = nlohmann::ordered_json;

Json withUnsetAsNull(const protobuf::Message& message, const Json& mapped);

// One field's mapped value, with the unset sub-messages inside it as null.
Json fieldValue(const protobuf::Message& message, const protobuf::FieldDescriptor& field,
                const Json& mapped) {
    // Map entries pass as the mapping wrote them.
    if (field.cpp_type() != protobuf::FieldDescriptor::CPPTYPE_MESSAGE || field.is_map()) return mapped;
    const protobuf::Reflection& reflection = *message.GetReflection();
    if (!field.is_repeated()) return withUnsetAsNull(reflection.GetMessage(message, &field), mapped);
    const int count = reflection.FieldSize(message, &field);
    if (!mapped.is_array() || mapped.size() != static_cast<size_t>(count)) return mapped;
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        items.push_back(withUnsetAsNull(reflection.GetRepeatedMessage(message, &field, i), mapped[i]));
    }
    return items;
}

// The mapping leaves unset sub-messages out even when asked for every
// field; null keeps the key and still reads back as "not set". Keys follow
// the schema's order.
Json withUnsetAsNull(const protobuf::Message& message, const Json& mapped) {
    // A type with a JSON form of its own (a string, a number) stays as it is.
    if (!mapped.is_object()) return mapped;
    const protobuf::Descriptor& type = *message.GetDescriptor();
    Json result = Json::object();
    for (int i = 0; i < type.field_count(); ++i) {
        const protobuf::FieldDescriptor& field = *type.field(i);
        auto found = mapped.find(field.name());
        result[field.name()] = found == mapped.end() ? Json(nullptr) : fieldValue(message, field, *found);
    }
    return result;
}

// The message in the mapping, every field present as printJson shows it.
util::Result<Json> mapped(const protobuf::Message& message) {
    protobuf::util::JsonPrintOptions options;
    options.preserve_proto_field_names = true;
    options.always_print_primitive_fields = true;
    std::string text;
    if (auto status = protobuf::util::MessageToJsonString(message, &text, options); !status.ok()) {
        return util::errorf("failed to encode the reply as JSON: {}", status.ToString());
    }
    const Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return util::Error("failed to encode the reply as JSON");
    return withUnsetAsNull(message, parsed);
}

std::string dumped(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

void addJsonFlag(cli::Command& cmd, App& app, bool& json, std::string_view usage) {
    cmd.flags().boolVar(&json, "json", "", false, std::string(usage));
    auto expression = std::make_shared<std::string>();
    cmd.flags().stringVar(expression.get(), "jq", "", "",
                          "filter the JSON with a jq expression, each result on a line of its own "
                          "(implies --json)");
    cmd.addPreRun([&app, &json, expression](cli::Command& self, const cli::Args&) -> util::Status {
        if (!self.flags().changed("jq")) return {};
        json = true;
        return filterJsonLines(app, *expression);
    });
}

util::Status printJson(App& app, const google::protobuf::Message& reply) {
    if (filtersJson(app.out)) {
        filterJsonValue(app.out, JsonValueBuilder().build(reply));
        return {};
    }
    auto document = mapped(reply);
    if (!document.ok()) return document.error();
    app.out << dumped(*document) << '\n';
    return {};
}

JsonListWriter::JsonListWriter(std::ostream& out, const protobuf::FieldDescriptor& items)
    : out_(out), items_(items) {}

util::Status JsonListWriter::begin(const protobuf::Message& first) {
    if (filtersJson(out_)) {
        // The document is built as a value, items added in place.
        filtered_ = values_.build(first);
        filteredItems_ = filtered_->take(items_.name());
        return {};
    }
    auto document = mapped(first);
    if (!document.ok()) return document.error();
    // dump() writes an object as {"key":value,...}: so, member by member,
    // with the items' array left open after the first reply's own.
    std::string text = "{";
    for (auto member = document->cbegin(); member != document->cend(); ++member) {
        if (member != document->cbegin()) text += ',';
        text += dumped(Json(member.key())) + ':';
        if (member.key() != items_.name()) {
            text += dumped(member.value());
            continue;
        }
        out_ << text << '[';
        text = "]";
        for (const Json& item : member.value()) write(dumped(item));
    }
    tail_ = text + "}\n";
    return {};
}

util::Status JsonListWriter::add(const protobuf::Message& item) {
    if (filteredItems_) {
        filteredItems_->append(values_.build(item));
        return {};
    }
    auto json = mapped(item);
    if (!json.ok()) return json.error();
    write(dumped(*json));
    return {};
}

void JsonListWriter::end() {
    if (!filtered_) {
        out_ << tail_;
        return;
    }
    filtered_->set(items_.name(), std::move(*filteredItems_));
    filterJsonValue(out_, std::move(*filtered_));
}

void JsonListWriter::write(std::string_view item) {
    out_ << (none_ ? "" : ",") << item;
    none_ = false;
}

std::ostream& noticeOut(App& app, bool json) {
    // A stream without a buffer takes every write and keeps nothing.
    static std::ostream discard(nullptr);
    return json ? discard : app.out;
}

}  // namespace kova
