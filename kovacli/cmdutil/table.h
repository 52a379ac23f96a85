// Listings as aligned tables: a header of upper-case words, an underline of
// dashes, then data rows, all through one column writer.
//
//   Table table(app.out, kListTable, RowEnd::tab);
//   table.header({"GROUP NAME", "NETWORK GROUP", "USERS"});
//   for (const auto& g : reply.user_groups()) table.row(g.group_name(), groups, users);
//   table.flush();
#pragma once

#include <fmt/format.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmdutil/split.h"
#include "text/tabwriter.h"

namespace kova {

// How a list shows in one cell: "a,b" or, as formatList writes it, "[a b]".
enum class ListForm { commas, brackets };

// The items in that form, or none ("N/A", "") when there are none. Takes any
// range of strings (vectors, repeated protobuf fields).
template <typename Strings>
std::string listCell(const Strings& items, ListForm form, std::string_view none) {
    if (items.empty()) return std::string(none);
    if (form == ListForm::brackets) return formatList(items);
    return fmt::format("{}", fmt::join(items, ","));
}

struct TableStyle {
    int minWidth;
    int tabWidth;
    int padding;
    char padChar;
};
// Every listing except the audit trends.
inline constexpr TableStyle kListTable{0, 0, 2, ' '};
// The audit trend tables: a wide first column for the timestamps.
inline constexpr TableStyle kTrendTable{20, 8, 4, ' '};

// How data rows end. With a tab the last field is a cell too, so it gets
// padded like the others; header lines always end right after their text.
enum class RowEnd { newline, tab };

class Table {
public:
    explicit Table(std::ostream& out, TableStyle style = kListTable, RowEnd rowEnd = RowEnd::newline);

    // The header words, then under each a run of dashes as wide as the word.
    void header(std::initializer_list<std::string_view> words);
    // A header or rule line exactly as given, for the odd table whose rule
    // does not match its words.
    void headerLine(std::initializer_list<std::string_view> cells);

    // One data row; each value is written as fmt's "{}" writes it (numbers
    // in decimal, booleans as true/false), text with its control characters
    // escaped (text/escape.h, line mode), so no value can split a cell or a
    // row or reach the terminal raw.
    template <typename... Values>
    void row(const Values&... values) {
        writeRow({fmt::format("{}", values)...});
    }

    // One data row of cells already formatted, escaped like row's.
    void rowCells(std::vector<std::string> cells) { writeRow(std::move(cells)); }

    // Writes the table; nothing appears before.
    void flush() { writer_.flush(); }

private:
    void writeRow(std::vector<std::string> cells);
    void writeLine(const std::vector<std::string>& cells, RowEnd end);

    text::TabWriter writer_;
    RowEnd rowEnd_;
};

}  // namespace kova
