/*
 * Wraps one libjq jv reference. Factories build values, and parse reads exactly one value from
 * text. The mutators put back into value_ the jv that libjq returns, because those calls consume
 * the container they are given. A moved-from Value holds an invalid jv, which its destructor still
 * frees.
 */
#include "jq/value.h"

#include <climits>
#include <string>
#include <utility>

#include "jq/message.h"

namespace jq {

Value Value::null() { return Value(jv_null()); }
Value Value::boolean(bool value) { return Value(jv_bool(value)); }
Value Value::number(double value) { return Value(jv_number(value)); }
Value Value::array() { return Value(jv_array()); }
Value Value::object() { return Value(jv_object()); }

Value Value::string(std::string_view text) {
    return Value(jv_string_sized(text.data(), static_cast<int>(text.size())));
}

util::Result<Value> Value::parse(std::string_view json) {
    // libjq takes the buffer length as an int.
    if (json.size() > INT_MAX) return util::Error("parse error: document larger than 2 GiB");
    jv_parser* parser = jv_parser_new(0);
    jv_parser_set_buf(parser, json.data(), static_cast<int>(json.size()), /*is_partial=*/0);
    Value value(jv_parser_next(parser));
    // A second value is read only when the first parsed; if that second read is valid, the text
    // held more than one value.
    const Value after(jv_is_valid(value.get()) ? jv_parser_next(parser) : jv_invalid());
    jv_parser_free(parser);

    if (jv_is_valid(after.get())) return util::Error("parse error: Unexpected extra JSON values");
    // The failure to report is the second read's when the first read succeeded, and the first
    // read's otherwise.
    const Value& failed = jv_is_valid(value.get()) ? after : value;
    if (jv_invalid_has_msg(failed.copy())) {
        const Value message(jv_invalid_get_msg(failed.copy()));
        // The message quotes the text it stopped in.
        return jqError("parse error: " + std::string(message.text()));
    }
    // An invalid jv with no message means the text held no value at all, as with empty text.
    if (!jv_is_valid(value.get())) return util::Error("parse error: Expected JSON value");
    return value;
}

// The source is left invalid, so its destructor frees nothing that is now owned here.
Value::Value(Value&& other) noexcept : value_(std::exchange(other.value_, jv_invalid())) {}

// Swapping hands the old value to other, which frees it when it is destroyed.
Value& Value::operator=(Value&& other) noexcept {
    std::swap(value_, other.value_);
    return *this;
}

Value::~Value() { jv_free(value_); }

// jv_array_append consumes the array and may return a different jv, hence the assignment.
void Value::append(Value item) { value_ = jv_array_append(value_, item.release()); }

void Value::set(std::string_view key, Value value) { set(string(key), std::move(value)); }

void Value::set(const Value& key, Value value) {
    value_ = jv_object_set(value_, key.copy(), value.release());
}

Value Value::take(std::string_view key) {
    // copy() keeps this object's reference while jv_object_get consumes one. Setting null then
    // drops the object's own reference to the taken value, so taken holds the only one.
    Value taken(jv_object_get(copy(), string(key).release()));
    set(key, null());
    return taken;
}

std::string_view Value::text() const {
    // jv_string_length_bytes consumes its argument, so it gets a copy; jv_string_value only
    // borrows.
    return {jv_string_value(value_), static_cast<std::size_t>(jv_string_length_bytes(copy()))};
}

jv Value::release() { return std::exchange(value_, jv_invalid()); }

}  // namespace jq
