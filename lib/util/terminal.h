// The terminal the output goes to.
#pragma once

namespace util {

// Columns to lay output out in: $COLUMNS when it is a positive whole
// number, else the width of the terminal on fd, else (not a terminal) 80.
int terminalColumns(int fd);

}  // namespace util
