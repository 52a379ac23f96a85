#include "util/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace util {
namespace {

constexpr int kDefaultColumns = 80;
// Beyond any real terminal; keeps a stray value from building huge lines.
constexpr int kMaxColumns = 10'000;

// --- hidden input -------------------------------------------------------

// Signals that end the process, then the stop from the keyboard and the
// continue after it.
constexpr int kHandledSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
constexpr std::size_t kSignalCount = std::size(kHandledSignals);

// The handlers can only reach plain globals. hiding says whether the input
// is to be hidden again after a stop: it is cleared first on the way out,
// so a stop that comes while the handlers are being put back leaves the
// terminal as it must stay.
int gTerminal = -1;
termios gVisible;
termios gHidden;
std::atomic<bool> gHiding = false;
struct sigaction gPrevious[kSignalCount];

void setTerminal(const termios& settings) {
    const int savedErrno = errno;
    tcsetattr(gTerminal, TCSANOW, &settings);
    errno = savedErrno;
}

void hideIfHiding() {
    if (gHiding) setTerminal(gHidden);
}

extern "C" void showAndEnd(int signal) {
    setTerminal(gVisible);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kHandledSignals[i] == signal) sigaction(signal, &gPrevious[i], nullptr);
    }
    // Delivered once the handler returns, with the previous disposition.
    raise(signal);
}

extern "C" void showAndStop(int) {
    setTerminal(gVisible);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction self {};
    sigaction(SIGTSTP, &stop, &self);
    raise(SIGTSTP);
    // Blocked while this handler runs: unblocking it stops the process right
    // here, until it is continued.
    sigset_t stopSignal;
    sigemptyset(&stopSignal);
    sigaddset(&stopSignal, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stopSignal, nullptr);
    sigaction(SIGTSTP, &self, nullptr);
    // Also where the stop was discarded (an orphaned process group) and no
    // SIGCONT follows.
    hideIfHiding();
}

// Also after a stop this process could not see (SIGSTOP), during which a
// shell may have set the terminal its own way.
extern "C" void hideAgain(int) { hideIfHiding(); }

struct sigaction handlerFor(int signal) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (signal == SIGTSTP || signal == SIGCONT) {
        action.sa_handler = signal == SIGTSTP ? showAndStop : hideAgain;
        // The read of the password goes on after the pause.
        action.sa_flags = SA_RESTART;
    } else {
        action.sa_handler = showAndEnd;
    }
    return action;
}

void restoreSignals() {
    for (std::size_t i = 0; i < kSignalCount; ++i) sigaction(kHandledSignals[i], &gPrevious[i], nullptr);
}

}  // namespace

int terminalColumns(int fd) {
    if (const char* setting = std::getenv("COLUMNS")) {
        const std::string_view text(setting);
        int columns = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), columns);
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

HiddenInput::HiddenInput(int fd) {
    if (!isatty(fd) || tcgetattr(fd, &gVisible) != 0) return;
    gTerminal = fd;
    gHidden = gVisible;
    gHidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    gHidden.c_lflag |= ECHONL;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        const struct sigaction handler = handlerFor(kHandledSignals[i]);
        sigaction(kHandledSignals[i], &handler, &gPrevious[i]);
    }
    gHiding = true;
    active_ = tcsetattr(fd, TCSANOW, &gHidden) == 0;
    if (!active_) {
        gHiding = false;
        restoreSignals();
    }
}

HiddenInput::~HiddenInput() {
    if (!active_) return;
    gHiding = false;
    tcsetattr(gTerminal, TCSANOW, &gVisible);
    restoreSignals();
}

}  // namespace util
