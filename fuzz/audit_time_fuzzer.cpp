// The audit log's time and alignment helpers on arbitrary texts and numbers.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cmd/audit/shared/format.h"
#include "text/width.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    (void)kova::localTimeText(input.ConsumeIntegral<int64_t>());
    const size_t width = input.ConsumeIntegral<uint8_t>();
    const std::string text = input.ConsumeRemainingBytesAsString();

    (void)kova::formatLogTime(text);
    // Padding only ever adds spaces after the text, up to the width.
    const std::string padded = kova::padString(text, width);
    const size_t textWidth = text::displayWidth(text);
    if (padded.compare(0, text.size(), text) != 0 ||
        text::displayWidth(padded) != std::max(width, textWidth)) {
        std::abort();
    }
    return 0;
}
