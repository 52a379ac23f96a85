// The terminal the output goes to, and the one a password is typed on.
#pragma once

namespace util {

// Columns to lay output out in: $COLUMNS when it is a positive whole
// number, else the width of the terminal on fd, else (not a terminal) 80.
int terminalColumns(int fd);

// While alive, the terminal on fd shows nothing of what is typed except the
// line feed that ends a line; anything else on fd is left alone. The echo
// comes back whenever the user may type elsewhere: when a signal ends the
// process (SIGINT, SIGQUIT, SIGTERM, SIGHUP) and while it is stopped
// (Ctrl-Z); it goes again when the process is continued. One at a time.
class HiddenInput {
public:
    explicit HiddenInput(int fd);
    ~HiddenInput();
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    bool active_ = false;
};

}  // namespace util
