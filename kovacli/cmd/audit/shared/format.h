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

// text followed by spaces up to width terminal columns (text::displayWidth);
// never cut.
std::string padString(std::string_view text, size_t width);

}  // namespace kova
