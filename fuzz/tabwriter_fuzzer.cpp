// The column writer with arbitrary settings, fed arbitrary text in pieces,
// flushed at arbitrary points. Input: minimum width, tab width, padding and
// pad character (one byte each), then the text; a NUL byte ends a piece and
// an empty piece is a flush.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "text/tabwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    std::ostringstream out;
    text::TabWriter writer(out, data[0] % 65, data[1] % 17, data[2] % 17, static_cast<char>(data[3]));
    std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);

    std::string written;
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\0'), rest.size());
        const std::string_view piece = rest.substr(0, end);
        if (piece.empty()) {
            writer.flush();
        } else {
            writer.write(piece);
            written += piece;
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    writer.flush();

    // Text without cells or escapes is written as it is (a form feed as a
    // line break): no column, nothing to align.
    if (written.find_first_of("\t\v\xff") == std::string::npos) {
        for (char& ch : written) {
            if (ch == '\f') ch = '\n';
        }
        if (out.str() != written) std::abort();
    }
    return 0;
}
