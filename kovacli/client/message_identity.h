// What tells two messages from the Manager apart: all their bytes, not an
// id field, which a Manager may repeat, leave empty or hand out again after
// a restart or restore. Kept as a 64-bit hash, so remembering many costs 8
// bytes each whatever they hold.
#pragma once

#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kova {

using MessageIdentity = uint64_t;

// bytes: room for the serialized message, reused from call to call.
inline MessageIdentity identityOf(const google::protobuf::MessageLite& message, std::string& bytes) {
    message.SerializeToString(&bytes);
    return std::hash<std::string_view>{}(bytes);
}

}  // namespace kova
