// CSV with a header row, parsed a byte at a time so that a record too long
// to keep can still be followed to its end.
#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

#include "rows/internal.h"
#include "text/utf8.h"

namespace rows {
namespace {

using detail::ByteInput;
using detail::kEnd;

// One record as parsed: its fields, or the reason it failed.
struct Record {
    std::size_t line;
    std::vector<std::string> fields;
    std::string error;
    // Bytes read so far, line end excluded; past kMaxRowBytes nothing more
    // is kept.
    std::size_t size = 0;
};

enum class Ended { field, record };

void fail(Record& record, std::string reason) {
    if (record.error.empty()) record.error = std::move(reason);
}

std::string fieldCount(std::size_t count) { return fmt::format("{} field{}", count, count == 1 ? "" : "s"); }

class CsvReader : public Reader {
public:
    explicit CsvReader(ReadFn input) : in_(std::move(input)) { in_.skipByteOrderMark(); }

    util::Status readHeader() {
        auto record = readRecord();
        if (!record) return in_.status().ok() ? util::Error("no header row") : in_.status();
        const std::string where = fmt::format("header on line {}", record->line);
        if (!record->error.empty()) return util::errorf("{}: {}", where, record->error);
        std::set<std::string_view> seen;
        for (std::size_t i = 0; i < record->fields.size(); ++i) {
            const std::string_view name = text::trimSpace(record->fields[i]);
            if (name.empty()) return util::errorf("{}: column {} has no name", where, i + 1);
            if (!seen.insert(name).second) {
                return util::errorf("{}: column {} appears twice", where, detail::quotedName(name));
            }
        }
        for (const std::string& field : record->fields) columns_.emplace_back(text::trimSpace(field));
        return {};
    }

    util::Result<std::optional<Row>> next() override {
        auto record = readRecord();
        if (!record) return detail::endOfRows(in_);
        if (!record->error.empty()) return detail::failedRow(record->line, std::move(record->error));
        if (record->fields.size() != columns_.size()) {
            return detail::failedRow(
                record->line,
                fmt::format("expected {}, got {}", fieldCount(columns_.size()), record->fields.size()));
        }
        Row row{record->line, {}, {}};
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            row.fields.push_back(Field{columns_[i], std::move(record->fields[i])});
        }
        return std::make_optional(std::move(row));
    }

    const std::vector<std::string>& columns() const override { return columns_; }

private:
    // The next record, empty lines skipped; nullopt at the end of the input
    // or on a read error. A record with problems comes without fields.
    std::optional<Record> readRecord() {
        for (;;) {
            if (in_.peek() == kEnd) return std::nullopt;
            Record record{in_.line(), {}, {}};
            while (readField(record) == Ended::field) {
            }
            if (!in_.status().ok()) return std::nullopt;
            if (record.size == 0) continue;  // an empty line
            if (record.size > kMaxRowBytes) fail(record, detail::tooLongReason("record"));
            const bool utf8 = std::ranges::all_of(record.fields, text::isValidUtf8);
            if (!utf8) fail(record, detail::kNotUtf8);
            if (!record.error.empty()) record.fields.clear();
            return record;
        }
    }

    Ended readField(Record& record) {
        std::string value;
        const Ended ended = in_.peek() == '"' ? readQuoted(record, value) : readUnquoted(record, value);
        if (record.size <= kMaxRowBytes) record.fields.push_back(std::move(value));
        return ended;
    }

    Ended readUnquoted(Record& record, std::string& value) {
        for (;;) {
            const int byte = in_.get();
            if (byte == kEnd || byte == '\n' || endsLine(byte)) return Ended::record;
            if (byte == ',') {
                ++record.size;
                return Ended::field;
            }
            if (byte == '"') return misplacedQuote(record, "quote inside an unquoted field");
            keep(record, value, byte);
        }
    }

    Ended readQuoted(Record& record, std::string& value) {
        in_.get();
        ++record.size;
        for (;;) {
            int byte = in_.get();
            if (byte == kEnd) {
                // Everything after the quote went into the field: no row is
                // left to go on with, and this is what went wrong.
                record.error = "unterminated quoted field";
                return Ended::record;
            }
            if (byte == '"') {
                ++record.size;
                if (in_.peek() != '"') return afterClosingQuote(record);
                in_.get();
            } else if (endsLine(byte)) {
                byte = '\n';
            }
            keep(record, value, byte);
        }
    }

    Ended afterClosingQuote(Record& record) {
        const int byte = in_.get();
        if (byte == kEnd || byte == '\n' || endsLine(byte)) return Ended::record;
        if (byte == ',') {
            ++record.size;
            return Ended::field;
        }
        return misplacedQuote(record, "text after a closing quote");
    }

    // The record ends with its line: where a quote is out of place, its
    // fields cannot be told apart, and the next line is the likeliest
    // start of a good record.
    Ended misplacedQuote(Record& record, std::string reason) {
        fail(record, std::move(reason));
        int byte = in_.get();
        while (byte != kEnd && byte != '\n') byte = in_.get();
        return Ended::record;
    }

    // A CR before a LF, which it takes: together they end a line.
    bool endsLine(int byte) {
        if (byte != '\r' || in_.peek() != '\n') return false;
        in_.get();
        return true;
    }

    static void keep(Record& record, std::string& value, int byte) {
        if (++record.size <= kMaxRowBytes) value += static_cast<char>(byte);
    }

    ByteInput in_;
    std::vector<std::string> columns_;
};

}  // namespace

util::Result<std::unique_ptr<Reader>> openCsv(ReadFn input) {
    auto reader = std::make_unique<CsvReader>(std::move(input));
    if (auto header = reader->readHeader(); !header.ok()) return header.error();
    return std::unique_ptr<Reader>(std::move(reader));
}

}  // namespace rows
