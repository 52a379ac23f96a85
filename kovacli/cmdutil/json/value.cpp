/*
 * Builds, through protobuf reflection, the jq value that matches the JSON printJson writes, so
 * --jq can filter a reply without printing and parsing it again. build starts at the top message
 * with unset sub-messages shown as null. messageValue walks each field in schema order: maps go to
 * mapValue, repeated fields become arrays item by item, and scalars and set sub-messages go
 * through itemValue, which calls messageValue again for nested messages. Keys are cached per field
 * descriptor in keys_, so every document built by one builder shares them.
 */
#include "cmdutil/json/value.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/strutil.h>

#include <charconv>
#include <cmath>
#include <string>

namespace kova {

namespace protobuf = google::protobuf;
using Field = protobuf::FieldDescriptor;

namespace {

// A float or double as printJson's text reads back: the mapping writes the
// shortest form that reads back as the same float or double (the text's
// digits are what a reader gets, not the float's exact binary value), NaN
// and the infinities as strings; -0 reads back as the integer 0.
jq::Value floating(double value, const std::string& text) {
    // The strings are the mapping's own spellings for these values, so NaN and the infinities
    // never become jq numbers.
    if (std::isnan(value)) return jq::Value::string("NaN");
    if (std::isinf(value)) return jq::Value::string(value > 0 ? "Infinity" : "-Infinity");
    double read = 0;
    // Reading the printed digits back gives the number a reader of the text gets: a float 0.1f
    // prints as "0.1" and becomes the double 0.1, not the float's wider binary value.
    std::from_chars(text.data(), text.data() + text.size(), read);
    return jq::Value::number(read == 0 ? 0.0 : read);
}

}  // namespace

// One value of a field: the field itself, or with index the index-th item
// of a repeated field. 64-bit integers are strings in the mapping, bytes
// base64, enums their value's name (or number, for one the schema lacks).
jq::Value JsonValueBuilder::itemValue(const protobuf::Message& message, const Field& field, int index,
                                      Unset unset) {
    const protobuf::Reflection& in = *message.GetReflection();
    // Callers pass -1 for a singular field and a real index for a repeated item; one switch serves
    // both.
    const bool one = index < 0;
    switch (field.cpp_type()) {
        case Field::CPPTYPE_INT32:
            return jq::Value::number(one ? in.GetInt32(message, &field)
                                         : in.GetRepeatedInt32(message, &field, index));
        case Field::CPPTYPE_UINT32:
            return jq::Value::number(one ? in.GetUInt32(message, &field)
                                         : in.GetRepeatedUInt32(message, &field, index));
        case Field::CPPTYPE_INT64:
            return jq::Value::string(std::to_string(one ? in.GetInt64(message, &field)
                                                        : in.GetRepeatedInt64(message, &field, index)));
        case Field::CPPTYPE_UINT64:
            return jq::Value::string(std::to_string(one ? in.GetUInt64(message, &field)
                                                        : in.GetRepeatedUInt64(message, &field, index)));
        case Field::CPPTYPE_DOUBLE: {
            const double value =
                one ? in.GetDouble(message, &field) : in.GetRepeatedDouble(message, &field, index);
            return floating(value, protobuf::SimpleDtoa(value));
        }
        case Field::CPPTYPE_FLOAT: {
            const float value =
                one ? in.GetFloat(message, &field) : in.GetRepeatedFloat(message, &field, index);
            return floating(value, protobuf::SimpleFtoa(value));
        }
        case Field::CPPTYPE_BOOL:
            return jq::Value::boolean(one ? in.GetBool(message, &field)
                                          : in.GetRepeatedBool(message, &field, index));
        case Field::CPPTYPE_ENUM: {
            const int number =
                one ? in.GetEnumValue(message, &field) : in.GetRepeatedEnumValue(message, &field, index);
            // An open enum can hold a number the schema does not name; that number is then written
            // as a plain number.
            const protobuf::EnumValueDescriptor* named = field.enum_type()->FindValueByNumber(number);
            return named != nullptr ? jq::Value::string(named->name()) : jq::Value::number(number);
        }
        case Field::CPPTYPE_STRING: {
            // GetStringReference may return a reference into scratch rather than into the message,
            // so scratch must live as long as text is used.
            std::string scratch;
            const std::string& text = one ? in.GetStringReference(message, &field, &scratch)
                                          : in.GetRepeatedStringReference(message, &field, index, &scratch);
            if (field.type() != Field::TYPE_BYTES) return jq::Value::string(text);
            std::string base64;
            protobuf::Base64Escape(text, &base64);
            return jq::Value::string(base64);
        }
        case Field::CPPTYPE_MESSAGE:
            return messageValue(
                one ? in.GetMessage(message, &field) : in.GetRepeatedMessage(message, &field, index), unset);
    }
    // Reached only for a cpp_type outside the cases above.
    return jq::Value::null();
}

namespace {

// A map key as the object's key: its text.
std::string keyText(const protobuf::Message& entry, const Field& key) {
    const protobuf::Reflection& in = *entry.GetReflection();
    switch (key.cpp_type()) {
        case Field::CPPTYPE_BOOL:
            // Object keys must be strings, so integer and bool keys take their decimal or literal
            // text, as the mapping writes them.
            return in.GetBool(entry, &key) ? "true" : "false";
        case Field::CPPTYPE_INT32:
            return std::to_string(in.GetInt32(entry, &key));
        case Field::CPPTYPE_UINT32:
            return std::to_string(in.GetUInt32(entry, &key));
        case Field::CPPTYPE_INT64:
            return std::to_string(in.GetInt64(entry, &key));
        case Field::CPPTYPE_UINT64:
            return std::to_string(in.GetUInt64(entry, &key));
        default:  // a key is an integer, a bool or a string
            return in.GetString(entry, &key);
    }
}

}  // namespace

jq::Value JsonValueBuilder::mapValue(const protobuf::Message& message, const Field& field) {
    const protobuf::Reflection& in = *message.GetReflection();
    const protobuf::Descriptor& entryType = *field.message_type();
    jq::Value object = jq::Value::object();
    for (int i = 0; i < in.FieldSize(message, &field); ++i) {
        const protobuf::Message& entry = in.GetRepeatedMessage(message, &field, i);
        object.set(keyText(entry, *entryType.map_key()),
                   itemValue(entry, *entryType.map_value(), -1, Unset::leftOut));
    }
    return object;
}

jq::Value JsonValueBuilder::messageValue(const protobuf::Message& message, Unset unset) {
    const protobuf::Descriptor& type = *message.GetDescriptor();
    const protobuf::Reflection& in = *message.GetReflection();
    jq::Value object = jq::Value::object();
    for (int i = 0; i < type.field_count(); ++i) {
        const Field& field = *type.field(i);
        // A map field also reports itself as repeated, so it must be tested first, or it would
        // come out as an array of entry objects.
        if (field.is_map()) {
            object.set(key(field), mapValue(message, field));
        } else if (field.is_repeated()) {
            // An empty repeated field still yields an empty array, never null or a missing key.
            jq::Value items = jq::Value::array();
            for (int item = 0; item < in.FieldSize(message, &field); ++item) {
                items.append(itemValue(message, field, item, unset));
            }
            object.set(key(field), std::move(items));
        } else if (field.cpp_type() == Field::CPPTYPE_MESSAGE && !in.HasField(message, &field)) {
            if (unset == Unset::null) object.set(key(field), jq::Value::null());
        } else {
            object.set(key(field), itemValue(message, field, -1, unset));
        }
    }
    return object;
}

// Cached by descriptor pointer, so one field keeps one key value across every message built. The
// returned reference stays valid because unordered_map never moves its elements when it rehashes.
const jq::Value& JsonValueBuilder::key(const Field& field) {
    auto known = keys_.find(&field);
    if (known == keys_.end()) known = keys_.emplace(&field, jq::Value::string(field.name())).first;
    return known->second;
}

jq::Value JsonValueBuilder::build(const protobuf::Message& message) {
    // The top level follows printJson's rule: an unset sub-message keeps its key with a null
    // value.
    return messageValue(message, Unset::null);
}

}  // namespace kova
