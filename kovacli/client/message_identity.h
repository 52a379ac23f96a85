// What tells two messages from the Manager apart: all their bytes, not an
// id field, which a Manager may repeat, leave empty or hand out again after
// a restart or restore. Kept as a 64-bit hash, so remembering many costs 8
// bytes each whatever they hold; FNV-1a, the same in every build, since
// identities are saved in files (audit log --follow --cursor-file) that a
// later version reads.
#pragma once

#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <string>

namespace kova {

using MessageIdentity = uint64_t;

// bytes: room for the serialized message, reused from call to call.
inline MessageIdentity identityOf(const google::protobuf::MessageLite& message, std::string& bytes) {
    message.SerializeToString(&bytes);
    MessageIdentity hash = 0xcbf29ce484222325;
    for (const unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001b3;
    return hash;
}

}  // namespace kova
