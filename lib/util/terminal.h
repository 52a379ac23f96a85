// The terminal the output goes to.
#pragma once

#include <ostream>
#include <string_view>

namespace util {

// Columns to lay output out in: $COLUMNS when it is a positive whole
// number, else the width of the terminal on fd, else (not a terminal) 80.
int terminalColumns(int fd);

// Whether fd is a terminal.
bool isTerminal(int fd);

// A one-line progress report that show() rewrites in place ("\r", the text,
// the rest of the line erased) and clear() or the end of its life erases.
// Off (out is not a terminal), it writes nothing, so that pipes and files
// never receive it.
class ProgressLine {
public:
    ProgressLine(std::ostream& out, bool on) : out_(out), on_(on) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(std::string_view text);
    // Erases the line if anything was shown.
    void clear();

private:
    std::ostream& out_;
    bool on_;
    bool shown_ = false;
};

}  // namespace util
