// QR drawing of arbitrary texts, as the TOTP binding draws its URI.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qr/terminal_qr.h"

namespace {

size_t countLines(std::string_view text) {
    size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto symbol = qr::encode(text);
    if (!symbol.ok()) return 0;

    // A version v symbol with its quiet zone is 4v + 25 modules a side,
    // drawn two rows per line.
    const int side = symbol->size();
    if (symbol->version() < 1 || symbol->version() > 40 || side != 4 * symbol->version() + 25) std::abort();
    const std::string drawn = qr::draw(*symbol);
    if (countLines(drawn) != static_cast<size_t>((side + 1) / 2)) std::abort();
    return 0;
}
