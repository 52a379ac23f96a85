// Where a command writes what it exports (--output, -o): standard output
// for "-" and its other names, else a file, device or FIFO, written safely:
// a file gets the complete export or keeps what it held, a link's target is
// never written and nothing in /dev is created or replaced.
#pragma once

#include <string>
#include <string_view>

#include "client/app.h"
#include "util/error.h"

namespace kova {

// The refusal of an empty --output.
util::Status checkOutputFlag(const std::string& output);

// Whether --output names standard output: "-", or one of its names, which
// --output takes as "-" (/dev/stdout, /dev/fd/1).
bool toStandardOutput(const std::string& output);

// The words of writeOutput's messages.
struct OutputWords {
    std::string_view failure;  // "failed to write audit log to file"
    std::string_view what;     // "log" in "Successfully exported log to file: <path>"
};

// The export written where --output names. On standard output it is alone;
// one cut short is a failure, also where the reader went away: a truncated
// export is no success. Else it goes to the absolute, clean path of output
// (a relative one taken from the working directory; a final "/" stays and
// asks for a directory): an open descriptor's name (/dev/stderr), a device
// or FIFO is written into, never replaced, and nothing else in /dev is
// touched; anything else gets a complete export or keeps the previous one,
// never a mix, and whatever is at the name is replaced, a link's target
// never written. Then "Successfully exported <what> to file: <path>" is
// printed; a failed write is "<failure>: <reason>". At a terminal the
// export's control characters are escaped (line feeds and tabs kept).
util::Status writeOutput(App& app, const std::string& output, std::string_view content,
                         const OutputWords& words);

}  // namespace kova
