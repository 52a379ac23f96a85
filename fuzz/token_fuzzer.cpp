// The token file's decoder on arbitrary bytes. Whatever it accepts must
// survive a save and a load unchanged, or a refresh would lose the session.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/token_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    auto tokens = kova::decodeTokens(content);
    if (!tokens.ok()) return 0;

    auto again = kova::decodeTokens(kova::encodeTokens(*tokens));
    if (!again.ok() || again->accessToken != tokens->accessToken ||
        again->refreshToken != tokens->refreshToken) {
        std::abort();
    }
    return 0;
}
