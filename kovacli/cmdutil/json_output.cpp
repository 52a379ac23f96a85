#include "cmdutil/json_output.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/json_util.h>

#include <nlohmann/json.hpp>
#include <string>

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

}  // namespace

void addJsonFlag(cli::Command& cmd, bool& json, std::string_view usage) {
    cmd.flags().boolVar(&json, "json", "", false, std::string(usage));
}

util::Status printJson(App& app, const google::protobuf::Message& reply) {
    protobuf::util::JsonPrintOptions options;
    options.preserve_proto_field_names = true;
    options.always_print_primitive_fields = true;
    std::string text;
    if (auto status = protobuf::util::MessageToJsonString(reply, &text, options); !status.ok()) {
        return util::errorf("failed to encode the reply as JSON: {}", status.ToString());
    }
    const Json mapped = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (mapped.is_discarded()) return util::Error("failed to encode the reply as JSON");
    app.out << withUnsetAsNull(reply, mapped).dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    return {};
}

std::ostream& noticeOut(App& app, bool json) {
    // A stream without a buffer takes every write and keeps nothing.
    static std::ostream discard(nullptr);
    return json ? discard : app.out;
}

}  // namespace kova
