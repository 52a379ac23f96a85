// The program's lines on standard error: the local date and time, then the
// message, ending in a line break ("2026/12/17 08:30:00 message"). The
// message may carry the Manager's texts and typed names, so its control
// characters are escaped; its line feeds and tabs stay, for the messages
// that list suggestions or choices on lines of their own.
#pragma once

#include <string_view>

namespace kova {

void printStderrLine(std::string_view message);

}  // namespace kova
