/*
 * Passes each table line to a TabWriter as tab-separated cells. Header lines pass through
 * unchanged, while data rows have their control characters escaped first. Nothing is shown until
 * flush.
 */
#include "cmdutil/table.h"

#include "text/escape.h"
#include "text/width.h"

namespace kova {

Table::Table(std::ostream& out, TableStyle style, RowEnd rowEnd)
    : writer_(out, style.minWidth, style.tabWidth, style.padding, style.padChar), rowEnd_(rowEnd) {}

void Table::header(std::initializer_list<std::string_view> words) {
    std::vector<std::string> names;
    std::vector<std::string> dashes;
    for (std::string_view word : words) {
        names.emplace_back(word);
        // The dashes match the word's display width rather than its byte count, so a wide or
        // multibyte header is underlined to its full width.
        dashes.emplace_back(text::displayWidth(word), '-');
    }
    writeLine(names, RowEnd::newline);
    writeLine(dashes, RowEnd::newline);
}

void Table::headerLine(std::initializer_list<std::string_view> cells) {
    // Written as given, without escaping, unlike data rows.
    writeLine(std::vector<std::string>(cells.begin(), cells.end()), RowEnd::newline);
}

void Table::writeRow(std::vector<std::string> cells) {
    // Line-mode escaping turns tabs and line breaks inside a value into visible text, so they
    // cannot split a cell or end the row.
    for (std::string& cell : cells) cell = text::escapeControls(cell, text::EscapeMode::line);
    writeLine(cells, rowEnd_);
}

void Table::writeLine(const std::vector<std::string>& cells, RowEnd end) {
    writer_.write(fmt::format("{}", fmt::join(cells, "\t")));
    // A trailing tab before the newline makes the last cell a padded cell too; header lines always
    // pass newline.
    writer_.write(end == RowEnd::tab ? "\t\n" : "\n");
}

}  // namespace kova
