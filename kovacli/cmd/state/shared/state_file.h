// A state file as the state commands take it (-f FILE, "-" for standard
// input): its text, its name in messages, and its problems as one error.
#pragma once

#include <string>

#include "client/app.h"
#include "util/error.h"
#include "yaml/strict.h"

namespace kova {

// The name of -f's file in the lines of its problems: "<stdin>" for "-",
// as compilers name it in the same FILE:LINE:COLUMN lines.
std::string stateFileName(const std::string& file);

// The text of -f's file: standard input for "-", else a regular file at
// the path; either refused past yaml::kMaxFileBytes, and anything but a
// regular file (a directory, a FIFO that might never end) refused without
// waiting for it.
util::Result<std::string> readStateFile(App& app, const std::string& file);

// "invalid state file <name>: N problems", then each problem on a line of
// its own, "<name>:<line>:<column>: <path>: <message>".
util::Error stateFileError(const std::string& file, const yaml::Problems& problems);

}  // namespace kova
