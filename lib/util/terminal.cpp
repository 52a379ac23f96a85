/*
 * Picks an output width from $COLUMNS or the terminal, and rewrites one progress line in place
 * using a carriage return and the erase-to-end-of-line sequence.
 */
#include "util/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace util {
namespace {

constexpr int kDefaultColumns = 80;
// Beyond any real terminal; keeps a stray value from building huge lines.
constexpr int kMaxColumns = 10'000;

}  // namespace

int terminalColumns(int fd) {
    if (const char* setting = std::getenv("COLUMNS")) {
        const std::string_view text(setting);
        int columns = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), columns);
        // All of COLUMNS must be a positive number: "120" gives 120. "120x", "0" and an empty
        // value fall through to the terminal, and 50000 is capped at 10000.
        if (error == std::errc() && end == text.data() + text.size() && columns > 0) {
            return columns < kMaxColumns ? columns : kMaxColumns;
        }
    }
    winsize size{};
    if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

void ProgressLine::show(std::string_view text) {
    if (!on_) return;
    out_ << '\r' << text << "\x1b[K" << std::flush;
    shown_ = true;
}

void ProgressLine::clear() {
    if (!shown_) return;
    out_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}

}  // namespace util
