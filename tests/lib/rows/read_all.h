// Reading a whole input in the tests, rows written out as one line each so
// that a table states them: "2 name=alice | role=admin" for a good row,
// "3 ! not valid UTF-8" for a failed one, then "end" or "error: <why>".
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rows/reader.h"

namespace rows::testing {

using Opener = std::function<util::Result<std::unique_ptr<Reader>>(ReadFn)>;

// Serves input piece bytes at a time (all at once for 0), then fails with
// failure if there is one, else ends.
inline ReadFn serve(std::string input, std::size_t piece, std::optional<std::string> failure = {}) {
    return [input = std::move(input), piece, failure, at = std::size_t{0}](
               char* buffer, std::size_t size) mutable -> util::Result<std::size_t> {
        if (at == input.size() && failure) return util::Error(*failure);
        std::size_t n = std::min(size, input.size() - at);
        if (piece != 0) n = std::min(n, piece);
        std::copy_n(input.data() + at, n, buffer);
        at += n;
        return n;
    };
}

inline std::string render(const Row& row) {
    if (!row.ok()) return fmt::format("{} ! {}", row.line, row.error);
    std::string out = std::to_string(row.line);
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
        out += fmt::format("{}{}={}", i == 0 ? " " : " | ", row.fields[i].name, row.fields[i].value);
    }
    return out;
}

inline std::vector<std::string> readAll(Reader& reader) {
    std::vector<std::string> lines;
    for (;;) {
        auto row = reader.next();
        if (!row.ok()) {
            lines.push_back("error: " + row.error().message());
            return lines;
        }
        if (!*row) {
            lines.emplace_back("end");
            return lines;
        }
        lines.push_back(render(**row));
    }
}

inline std::vector<std::string> readAll(const Opener& open, ReadFn input) {
    auto reader = open(std::move(input));
    if (!reader.ok()) return {"open error: " + reader.error().message()};
    return readAll(**reader);
}

// The same input, read whole and a byte or three at a time, gives the same
// rows: where the reads split it changes nothing.
inline std::vector<std::string> readAll(const Opener& open, const std::string& input) {
    const std::vector<std::string> whole = readAll(open, serve(input, 0));
    for (const std::size_t piece : {1, 3}) {
        std::vector<std::string> pieces = readAll(open, serve(input, piece));
        if (pieces != whole) {
            pieces.insert(pieces.begin(), fmt::format("in pieces of {}, not as read whole:", piece));
            return pieces;
        }
    }
    return whole;
}

}  // namespace rows::testing
