// Rows for bulk work, read as they are processed so that memory does not
// grow with their number: a value list (one value per line), CSV with a
// header row (RFC 4180) or JSON Lines (one object per line). Every format
// gives the same Row, so callers loop over them alike:
//
//   while (true) {
//       auto row = reader->next();
//       if (!row.ok()) return row.error();  // the input itself failed
//       if (!*row) break;                    // its end
//       if (!(*row)->ok()) report((*row)->line, (*row)->error);
//   }
//
// A row that cannot be used is a failed row carrying the reason, and
// reading goes on with the next one; only a failure to read the input (or,
// for CSV, a header that cannot be used) ends it with an error. No line or
// record longer than kMaxRowBytes is held in memory: it is skipped to its
// end and fails. Untrusted text quoted in a reason (a column name) has its
// control characters escaped.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace rows {

// The most bytes of one line (line end excluded) or one CSV record.
inline constexpr std::size_t kMaxRowBytes = 64 * 1024;

// Fills buffer with up to size bytes of input; 0 at its end.
using ReadFn = std::function<util::Result<std::size_t>(char* buffer, std::size_t size)>;

// Reads fd (which stays open); a failure reads "read <name>: <reason>".
ReadFn readFd(int fd, std::string name);
// Reads in; a failure reads "read <name>: input error".
ReadFn readStream(std::istream& in, std::string name);

struct Field {
    std::string name;
    std::string value;

    bool operator==(const Field&) const = default;
};

struct Row {
    // The line of the input where the row starts (1-based), so that it can
    // be found in the file: a CSV header is line 1, its first row line 2.
    std::size_t line = 0;
    // Column names and values in the input's order; none in a failed row.
    std::vector<Field> fields;
    // Why the row failed, e.g. "not valid UTF-8"; empty for a good row.
    std::string error;

    bool ok() const { return error.empty(); }
    // The value of column, nullptr when the row has none.
    const std::string* find(std::string_view column) const;
};

class Reader {
public:
    virtual ~Reader() = default;

    // The next row, nullopt at the end of the input; the error when the
    // input could not be read (asked again, it gives the error again).
    virtual util::Result<std::optional<Row>> next() = 0;
    // The columns of every good row: a value list's one column, the CSV
    // header's; none for JSON Lines, whose rows each name their own.
    virtual const std::vector<std::string>& columns() const = 0;
};

// A value list: each line's value, white space around it trimmed, is the
// row's one field, named column. Empty lines and lines whose first
// non-blank character is '#' are skipped; a line that is too long or not
// valid UTF-8 fails. CRLF line ends and a UTF-8 byte-order mark are taken.
std::unique_ptr<Reader> openValueList(ReadFn input, std::string column);

// CSV as RFC 4180 has it: fields separated by commas, quoted fields holding
// commas, line feeds and doubled quotes; CRLF or LF line ends (a CRLF inside
// quotes reads as a line feed); a byte-order mark taken. Values are kept as
// they are, column names trimmed. Empty lines are skipped.
//
// The header is read here: an input without one, an empty or repeated
// column name, or a header that is not a good record is the error, before
// any row. A record fails when its field count differs from the header's,
// when it is longer than kMaxRowBytes or not valid UTF-8, and when a quote
// is misplaced (inside an unquoted field, or followed by anything but a
// comma or the line end): that record ends with its line, and reading goes
// on with the next. An unterminated quote runs to the end of the input: its
// record is the last, a failed row.
util::Result<std::unique_ptr<Reader>> openCsv(ReadFn input);

// JSON Lines: each line one JSON object whose keys are the row's columns
// and whose values are strings, numbers (integers in decimal, others as
// written), booleans ("true", "false") or null (an empty value). A line that is not one such object, a
// nested array or object, a repeated key, a line too long and invalid
// UTF-8 fail the row. Blank lines are skipped; CRLF and a byte-order mark
// are taken.
std::unique_ptr<Reader> openJsonLines(ReadFn input);

}  // namespace rows
