#include "jq/value.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "jq/filter.h"

namespace jq {
namespace {

// The value as jq -c prints it.
std::string compact(Value value) {
    auto filter = Filter::compile("tojson");
    if (!filter.ok()) return "compile error: " + filter.error().message();
    std::string got;
    const util::Status status = filter->run(std::move(value), [&](std::string_view result) { got = result; });
    return status.ok() ? got : "error: " + status.error().message();
}

TEST(ValueTest, BuiltAsTheTextWouldRead) {
    Value ports = Value::array();
    ports.append(Value::number(443));
    ports.append(Value::number(0.5));
    Value network = Value::object();
    network.set("name", Value::string("a\"b\n"));
    network.set("ports", std::move(ports));
    network.set("up", Value::boolean(true));
    network.set("group", Value::null());
    EXPECT_EQ(compact(std::move(network)), R"({"name":"a\"b\n","ports":[443,0.5],"up":true,"group":null})");

    // Bytes that are not UTF-8 read as jq reads them in text.
    EXPECT_EQ(compact(Value::string(std::string_view("a\xff", 2))), R"("a�")");
}

// Keys keep the order they were first set in, also when set again; what is
// taken out is put back in its place.
TEST(ValueTest, KeysKeepTheirPlace) {
    Value reply = Value::object();
    reply.set("total", Value::number(2));
    reply.set("items", Value::array());
    reply.set("page", Value::number(1));
    reply.set("total", Value::number(3));

    Value items = reply.take("items");
    EXPECT_EQ(compact(Value(reply.copy())), R"({"total":3,"items":null,"page":1})");
    items.append(Value::string("x"));
    reply.set("items", std::move(items));
    EXPECT_EQ(compact(std::move(reply)), R"({"total":3,"items":["x"],"page":1})");

    const Value key = Value::string("id");
    Value a = Value::object();
    a.set(key, Value::string("n1"));
    Value b = Value::object();
    b.set(key, Value::string("n2"));
    EXPECT_EQ(compact(std::move(a)) + compact(std::move(b)), R"({"id":"n1"}{"id":"n2"})");
}

}  // namespace
}  // namespace jq
