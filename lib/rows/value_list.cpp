// A value list: one value per line.
#include <utility>

#include "rows/internal.h"
#include "text/utf8.h"

namespace rows {
namespace {

using detail::ByteInput;

// Gives one row per line that is neither blank nor a comment. columns_ holds the single name that
// every row's one field carries.
class ValueListReader : public Reader {
public:
    ValueListReader(ReadFn input, std::string column) : in_(std::move(input)), columns_{std::move(column)} {
        in_.skipByteOrderMark();
    }

    util::Result<std::optional<Row>> next() override {
        while (auto line = detail::readLine(in_)) {
            // A comment is known by its start, however long it is.
            const std::string_view value = text::trimSpace(line->text);
            // The comment test comes before the length test, because a too-long line still keeps
            // its first kMaxRowBytes bytes. That way a long comment line is skipped rather than
            // failed. Because the length test comes before the empty test, a too-long line of only
            // blanks fails.
            if (value.starts_with('#')) continue;
            if (line->tooLong) return detail::failedRow(line->number, detail::tooLongReason("line"));
            if (!text::isValidUtf8(value)) return detail::failedRow(line->number, detail::kNotUtf8);
            if (value.empty()) continue;
            return std::make_optional(Row{line->number, {Field{columns_.front(), std::string(value)}}, {}});
        }
        return detail::endOfRows(in_);
    }

    const std::vector<std::string>& columns() const override { return columns_; }

private:
    ByteInput in_;
    std::vector<std::string> columns_;
};

}  // namespace

std::unique_ptr<Reader> openValueList(ReadFn input, std::string column) {
    return std::make_unique<ValueListReader>(std::move(input), std::move(column));
}

}  // namespace rows
