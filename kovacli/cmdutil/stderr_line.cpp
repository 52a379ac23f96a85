/*
 * Writes one message to standard error in a single write call, prefixed with the local time and
 * ending in a line break, with the message's control characters escaped in block mode.
 */
#include "cmdutil/stderr_line.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "text/escape.h"

namespace kova {

void printStderrLine(std::string_view message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // The stamp is 20 characters with its trailing space, well inside the 32-byte buffer.
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
    std::string line = stamp + text::escapeControls(message, text::EscapeMode::block);
    // Adds the closing line break only when the message does not already end in one.
    if (line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace kova
