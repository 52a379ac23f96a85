// JSON Lines: one flat JSON object per line.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "rows/internal.h"
#include "text/utf8.h"

namespace rows {
namespace {

using detail::ByteInput;

// Takes one line's object apart as it is parsed, and stops at the first
// thing a row cannot hold. A parse that went through holds the fields;
// otherwise error says why.
class ObjectFields : public nlohmann::json_sax<nlohmann::json> {
public:
    // One entry per key, in the order the keys appear. key() appends the name, and the value
    // callback that follows fills in the value of that last entry.
    std::vector<Field> fields;
    std::string error;

    // Every scalar becomes text: null becomes an empty value, booleans become the words true and
    // false, and integers are formatted in decimal.
    bool null() override { return value({}); }
    bool boolean(bool on) override { return value(on ? "true" : "false"); }
    bool number_integer(number_integer_t number) override { return value(fmt::format("{}", number)); }
    bool number_unsigned(number_unsigned_t number) override { return value(fmt::format("{}", number)); }
    // A float keeps the text it was written with, so 1.50 stays 1.50 rather than being
    // reformatted.
    bool number_float(number_float_t /*number*/, const string_t& written) override { return value(written); }
    bool string(string_t& text) override { return value(std::move(text)); }
    // JSON text has no binary values.
    bool binary(binary_t& /*bytes*/) override { return stop(kNotObject); }

    // Only the outermost object is taken. Any object opened inside it stops the parse through
    // nested().
    bool start_object(std::size_t /*elements*/) override {
        if (opened_) return nested();
        opened_ = true;
        return true;
    }
    // names_ holds every key seen on this line, so a line such as {"a":1,"a":2} stops at the
    // second "a".
    bool key(string_t& name) override {
        if (!names_.insert(name).second)
            return stop(fmt::format("key {} appears twice", detail::quotedName(name)));
        fields.push_back(Field{std::move(name), {}});
        return true;
    }
    bool end_object() override { return true; }
    // An array at the top level is not an object. Inside the object, an array is a nested value.
    bool start_array(std::size_t /*elements*/) override { return opened_ ? nested() : stop(kNotObject); }
    bool end_array() override { return true; }

    // Returning false here makes sax_parse give false, and next() then turns error into a failed
    // row.
    bool parse_error(std::size_t position, const std::string& /*token*/,
                     const nlohmann::detail::exception& /*error*/) override {
        return stop(fmt::format("not valid JSON at byte {}", position));
    }

private:
    static constexpr const char* kNotObject = "not a JSON object";

    // A value that arrives before any object was opened is a bare scalar line, such as 42. Inside
    // the object, a value always follows its key, so fields.back() is that key's entry.
    bool value(std::string text) {
        if (!opened_) return stop(kNotObject);
        fields.back().value = std::move(text);
        return true;
    }
    bool nested() {
        return stop(
            fmt::format("the value of {} is an array or object", detail::quotedName(fields.back().name)));
    }
    // Returning false ends the parse, so no later callback can overwrite error.
    bool stop(std::string reason) {
        error = std::move(reason);
        return false;
    }

    bool opened_ = false;
    std::set<std::string> names_;
};

class JsonLinesReader : public Reader {
public:
    explicit JsonLinesReader(ReadFn input) : in_(std::move(input)) { in_.skipByteOrderMark(); }

    // Loops only to skip blank lines; every other line gives either a row or a failed row. The
    // checks run in a fixed order: length, then UTF-8, then blankness, then JSON.
    util::Result<std::optional<Row>> next() override {
        while (auto line = detail::readLine(in_)) {
            if (line->tooLong) return detail::failedRow(line->number, detail::tooLongReason("line"));
            if (!text::isValidUtf8(line->text)) return detail::failedRow(line->number, detail::kNotUtf8);
            if (text::trimSpace(line->text).empty()) continue;
            ObjectFields object;
            // A fresh handler is made for each line, so a key seen on one line never counts as a
            // repeat on the next.
            if (!nlohmann::json::sax_parse(line->text, &object)) {
                return detail::failedRow(line->number, std::move(object.error));
            }
            return std::make_optional(Row{line->number, std::move(object.fields), {}});
        }
        return detail::endOfRows(in_);
    }

    const std::vector<std::string>& columns() const override { return kNoColumns; }

private:
    static inline const std::vector<std::string> kNoColumns;

    ByteInput in_;
};

}  // namespace

std::unique_ptr<Reader> openJsonLines(ReadFn input) {
    return std::make_unique<JsonLinesReader>(std::move(input));
}

}  // namespace rows
