// The three row readers over arbitrary bytes. Input: one byte giving the
// size of each read (0: all at once), then the text. Each format reads the
// text twice, whole and in those pieces, and must find the same rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rows/reader.h"
#include "text/utf8.h"

namespace {

rows::ReadFn serve(std::string_view text, std::size_t piece) {
    return [text, piece](char* buffer, std::size_t size) mutable -> util::Result<std::size_t> {
        std::size_t n = std::min(size, text.size());
        if (piece != 0) n = std::min(n, piece);
        std::copy_n(text.data(), n, buffer);
        text.remove_prefix(n);
        return n;
    };
}

// What a good row of any format holds.
void checkGood(const rows::Row& row, const std::vector<std::string>& columns) {
    if (!columns.empty()) {
        if (row.fields.size() != columns.size()) std::abort();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (row.fields[i].name != columns[i]) std::abort();
        }
    }
    for (const rows::Field& field : row.fields) {
        if (field.value.size() > rows::kMaxRowBytes) std::abort();
    }
}

// A value list's value is trimmed, and neither empty nor a comment.
void checkListValue(const rows::Row& row) {
    if (row.fields.size() != 1) std::abort();
    const std::string& value = row.fields[0].value;
    if (value.empty() || value.starts_with('#') || text::trimSpace(value) != value) std::abort();
}

std::vector<rows::Row> readAll(rows::Reader& reader, std::size_t lines) {
    std::vector<rows::Row> read;
    std::size_t lastLine = 0;
    for (;;) {
        auto row = reader.next();
        if (!row.ok()) std::abort();  // the input cannot fail here
        if (!*row) return read;
        // Every row starts on a line of its own, after the one before.
        if ((*row)->line <= lastLine || (*row)->line > lines) std::abort();
        lastLine = (*row)->line;
        if ((*row)->ok()) checkGood(**row, reader.columns());
        read.push_back(std::move(**row));
    }
}

bool sameRows(const std::vector<rows::Row>& a, const std::vector<rows::Row>& b) {
    return std::ranges::equal(a, b, [](const rows::Row& x, const rows::Row& y) {
        return x.line == y.line && x.fields == y.fields && x.error == y.error;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t lines = 1 + static_cast<std::size_t>(std::ranges::count(text, '\n'));

    std::vector<rows::Row> whole = readAll(*rows::openValueList(serve(text, 0), "value"), lines);
    for (const rows::Row& row : whole) {
        if (row.ok()) checkListValue(row);
    }
    if (!sameRows(whole, readAll(*rows::openValueList(serve(text, piece), "value"), lines))) std::abort();

    whole = readAll(*rows::openJsonLines(serve(text, 0)), lines);
    if (!sameRows(whole, readAll(*rows::openJsonLines(serve(text, piece)), lines))) std::abort();

    auto csv = rows::openCsv(serve(text, 0));
    auto csvInPieces = rows::openCsv(serve(text, piece));
    if (csv.ok() != csvInPieces.ok()) std::abort();
    if (!csv.ok()) {
        if (csv.error().message() != csvInPieces.error().message()) std::abort();
        return 0;
    }
    if ((*csv)->columns().empty()) std::abort();
    if (!sameRows(readAll(**csv, lines), readAll(**csvInPieces, lines))) std::abort();
    return 0;
}
