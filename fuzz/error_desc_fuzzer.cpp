// A failed call's status, any code and any text, through the translation
// that every command's error message embeds, and through its plain form.
#include <fuzzer/FuzzedDataProvider.h>
#include <grpcpp/grpcpp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Codes outside the defined range can reach us from a peer too.
    const auto code = static_cast<grpc::StatusCode>(input.ConsumeIntegralInRange<int>(-1, 20));
    const std::string message = input.ConsumeRemainingBytesAsString();
    const grpc::Status status(code, message);

    const std::string desc = kova::grpcErrorDesc(status).message();
    // Without a cut and without a JSON record the text passes unchanged.
    if (message.find("desc = ") == std::string::npos && message.find_first_of("{n") == std::string::npos &&
        desc != message) {
        std::abort();
    }
    (void)kova::statusText(status);
    return 0;
}
