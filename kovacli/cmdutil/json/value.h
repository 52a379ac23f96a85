// The JSON document printJson writes of a message, built as a jq value
// from the message itself: what --jq filters, without writing the text and
// parsing it back. Whatever a filter does with it, it does as with the text.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <unordered_map>

#include "jq/value.h"

namespace kova {

// One builder serves any number of messages: each key is made once, and
// the documents share it.
class JsonValueBuilder {
public:
    jq::Value build(const google::protobuf::Message& message);

private:
    // printJson keeps an unset sub-message's key with null; inside a map's
    // values it passes the protobuf mapping's text as it is, which leaves
    // them out.
    enum class Unset { null, leftOut };

    jq::Value messageValue(const google::protobuf::Message& message, Unset unset);
    jq::Value mapValue(const google::protobuf::Message& message,
                       const google::protobuf::FieldDescriptor& field);
    jq::Value itemValue(const google::protobuf::Message& message,
                        const google::protobuf::FieldDescriptor& field, int index, Unset unset);
    const jq::Value& key(const google::protobuf::FieldDescriptor& field);

    std::unordered_map<const google::protobuf::FieldDescriptor*, jq::Value> keys_;
};

}  // namespace kova
