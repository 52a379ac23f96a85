// An aligned-column writer with the semantics of Go's text/tabwriter (no
// flags set), so tables line up exactly as the operators know them, except
// that cells are measured in terminal columns, so Han names line up too.
//
// A cell is text terminated by a tab ('\t' or '\v'); the text after the last
// tab of a line belongs to no column and is written as it is. A column block
// is a run of consecutive lines that have a cell in that column; blocks of
// column k are found within the blocks of column k-1, so a line with fewer
// cells ends the blocks of the columns it lacks. Within a block a column is
// max(minWidth, widest cell + padding) terminal columns wide (displayWidth:
// Han and other wide characters take two, combining marks none, an invalid
// byte one) and cells are padded on the right with padChar.
//
// Output is held back until flush(), except that a line without any cell, or
// a form feed, completes every block above it; Go flushes there too, and the
// result is the same. A form feed ends a line like '\n' and is written as one.
// Text between two 0xFF bytes is escaped: it is one piece of a cell however
// many tabs or line breaks it holds, and the two 0xFF bytes do not count
// toward the width (they are written through).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace text {

class TabWriter {
public:
    // With padChar '\t' a tab is taken to be tabWidth columns wide and cells
    // are padded with whole tabs; tabWidth 0 then means no padding at all.
    // The three numbers must not be negative.
    TabWriter(std::ostream& out, int minWidth, int tabWidth, int padding, char padChar);

    // Accepts any pieces of text: cells and lines may span several calls.
    void write(std::string_view text);
    // Formats and writes everything buffered; an unterminated last line is
    // written without a line break.
    void flush();

private:
    struct Cell {
        std::size_t size = 0;  // bytes in buffer_
        int width = 0;         // terminal columns shown
    };
    using Line = std::vector<Cell>;

    void append(std::string_view text);
    std::size_t terminateCell();
    void endEscape();
    void reset();
    std::size_t format(std::size_t pos, std::size_t line0, std::size_t line1);
    std::size_t writeLines(std::size_t pos, std::size_t line0, std::size_t line1);
    void writePadding(int textWidth, int cellWidth);

    std::ostream& out_;
    int minWidth_;
    int tabWidth_;
    int padding_;
    char padChar_;

    std::string buffer_;       // text of all buffered cells, back to back
    std::vector<Line> lines_;  // the last line is the one being written
    Cell cell_;                // the cell being written
    std::size_t cellStart_ = 0;
    int cellEscapes_ = 0;  // escaped sections in the current cell
    bool inEscape_ = false;
    std::vector<int> widths_;  // widths of the enclosing column blocks
};

}  // namespace text
