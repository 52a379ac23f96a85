// JSON string encoding with the escapes that keep the text safe to embed in
// HTML as well: <, > and & become \u003c, \u003e and \u0026, U+2028 and
// U+2029 are escaped, and bytes that are not valid UTF-8 become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace util {

// Appends the quoted, escaped JSON form of text to out.
void appendJsonString(std::string& out, std::string_view text);
std::string jsonString(std::string_view text);

}  // namespace util
