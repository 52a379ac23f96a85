// How the audit commands show times and align text that is not all ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kova {

// Unix seconds as "2006-01-02 15:04:05" in the machine's local time zone.
std::string localTimeText(int64_t seconds);

// An entry's log time for display: fractional seconds (and whatever follows
// them) dropped from a text longer than 20 bytes, then a UTC time of the
// form 2006-01-02T15:04:05Z shown in local time; anything else as it stands
// after the cut.
std::string formatLogTime(std::string_view logTime);

// Columns a text takes on a terminal: 1 per ASCII character, 2 per other
// character (an invalid byte counts as one character).
size_t displayWidth(std::string_view text);
// text followed by spaces up to width display columns; never cut.
std::string padString(std::string_view text, size_t width);

}  // namespace kova
