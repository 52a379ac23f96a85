#include "text/tabwriter.h"

#include <algorithm>
#include <cassert>

#include "text/width.h"

namespace text {
namespace {

constexpr char kEscape = '\xFF';

bool endsLine(char ch) { return ch == '\n' || ch == '\f'; }

}  // namespace

TabWriter::TabWriter(std::ostream& out, int minWidth, int tabWidth, int padding, char padChar)
    : out_(out), minWidth_(minWidth), tabWidth_(tabWidth), padding_(padding), padChar_(padChar) {
    assert(minWidth >= 0 && tabWidth >= 0 && padding >= 0);
    reset();
}

void TabWriter::write(std::string_view text) {
    std::size_t pending = 0;  // start of the text not yet appended
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (inEscape_) {
            if (ch == kEscape) {
                append(text.substr(pending, i + 1 - pending));
                pending = i + 1;
                endEscape();
            }
            continue;
        }
        if (ch == kEscape) {
            append(text.substr(pending, i - pending));
            pending = i;
            inEscape_ = true;
            continue;
        }
        if (ch != '\t' && ch != '\v' && !endsLine(ch)) continue;

        append(text.substr(pending, i - pending));
        pending = i + 1;
        const std::size_t cells = terminateCell();
        if (endsLine(ch)) {
            lines_.emplace_back();
            // A line without cells cannot widen any column that follows.
            if (ch == '\f' || cells == 1) flush();
        }
    }
    append(text.substr(pending));
}

void TabWriter::flush() {
    if (cell_.size > 0) {
        if (inEscape_) endEscape();
        terminateCell();
    }
    format(0, 0, lines_.size());
    reset();
}

void TabWriter::append(std::string_view text) {
    buffer_.append(text);
    cell_.size += text.size();
}

std::size_t TabWriter::terminateCell() {
    const std::string_view cellText = std::string_view(buffer_).substr(cellStart_);
    cell_.width = static_cast<int>(displayWidth(cellText)) - 2 * cellEscapes_;
    lines_.back().push_back(cell_);
    cell_ = Cell{};
    cellStart_ = buffer_.size();
    cellEscapes_ = 0;
    return lines_.back().size();
}

void TabWriter::endEscape() {
    ++cellEscapes_;
    inEscape_ = false;
}

void TabWriter::reset() {
    buffer_.clear();
    lines_.assign(1, Line{});
    cell_ = Cell{};
    cellStart_ = 0;
    cellEscapes_ = 0;
    inEscape_ = false;
    widths_.clear();
}

// Writes lines [line0, line1), all of which have cells in the columns whose
// widths are on widths_; finds the blocks of the next column among them.
// pos is the buffer offset of line0's first cell; returns the offset after line1.
std::size_t TabWriter::format(std::size_t pos, std::size_t line0, std::size_t line1) {
    const std::size_t column = widths_.size();
    for (std::size_t line = line0; line < line1; ++line) {
        // The last cell of a line is its trailing text, not a column cell.
        if (column + 1 >= lines_[line].size()) continue;

        pos = writeLines(pos, line0, line);
        line0 = line;

        int width = minWidth_;
        for (; line < line1 && column + 1 < lines_[line].size(); ++line) {
            width = std::max(width, lines_[line][column].width + padding_);
        }

        widths_.push_back(width);
        pos = format(pos, line0, line);
        widths_.pop_back();
        line0 = line;
    }
    return writeLines(pos, line0, line1);
}

std::size_t TabWriter::writeLines(std::size_t pos, std::size_t line0, std::size_t line1) {
    for (std::size_t i = line0; i < line1; ++i) {
        const Line& line = lines_[i];
        for (std::size_t j = 0; j < line.size(); ++j) {
            out_.write(buffer_.data() + pos, static_cast<std::streamsize>(line[j].size));
            pos += line[j].size;
            if (j < widths_.size()) writePadding(line[j].width, widths_[j]);
        }
        // The last buffered line is the unfinished one: no line break.
        if (i + 1 < lines_.size()) out_.put('\n');
    }
    return pos;
}

void TabWriter::writePadding(int textWidth, int cellWidth) {
    if (padChar_ != '\t') {
        out_ << std::string(static_cast<std::size_t>(cellWidth - textWidth), padChar_);
        return;
    }
    if (tabWidth_ == 0) return;  // tabs of no width cannot pad
    const int roundedWidth = (cellWidth + tabWidth_ - 1) / tabWidth_ * tabWidth_;
    const int tabs = (roundedWidth - textWidth + tabWidth_ - 1) / tabWidth_;
    out_ << std::string(static_cast<std::size_t>(tabs), '\t');
}

}  // namespace text
