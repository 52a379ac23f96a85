// One JSON value as libjq holds it, built in place or parsed from text. A
// document built here needs no text and no parsing before a filter runs
// over it, and means to the filter what its text would.
//
//   jq::Value item = jq::Value::object();
//   item.set("id", jq::Value::string("n1"));
//   item.set("ports", jq::Value::array());
//   auto status = filter.run(std::move(item), onResult);
#pragma once

// libjq's header declares C functions without saying so.
extern "C" {
#include <jv.h>
}

#include <string_view>

#include "util/error.h"

namespace jq {

class Value {
public:
    static Value null();
    static Value boolean(bool value);
    static Value number(double value);
    // Bytes that are not UTF-8 become U+FFFD, as when jq reads text.
    static Value string(std::string_view text);
    static Value array();
    static Value object();

    // The one JSON value of json. Fails with "parse error: " and jq's words
    // on one line, e.g. for more than one value or for none.
    static util::Result<Value> parse(std::string_view json);

    // Takes one reference to value: libjq counts references, and every jv
    // a call returns is freed once.
    explicit Value(jv value) : value_(value) {}
    Value(Value&& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    ~Value();

    // At the end of an array.
    void append(Value item);
    // Into an object; a key already there keeps its place, as keys keep
    // the order they were first set in.
    void set(std::string_view key, Value value);
    // The same with a string value as the key, shared, not copied.
    void set(const Value& key, Value value);
    // The value at key of an object, null left in its place: what is added
    // to it then is not copied, and set() puts it back where it was.
    Value take(std::string_view key);

    // A string's bytes, valid while the value is.
    std::string_view text() const;

    // Borrowed: for calls that do not free their argument.
    jv get() const { return value_; }
    // A reference of its own: for calls that free their argument.
    jv copy() const { return jv_copy(value_); }
    jv release();

private:
    jv value_;
};

}  // namespace jq
