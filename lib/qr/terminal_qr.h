// QR Codes drawn with block characters, so a phone can scan them straight
// off a terminal. The library encodes and draws any text; what the text
// means is the caller's business.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace qr {

// Light modules around the code, as the standard asks for reliable reading.
inline constexpr int kQuietZone = 4;

// The module grid of one symbol, quiet zone included.
class Symbol {
public:
    // modules holds size * size values, row by row; true is a dark module.
    Symbol(int version, int size, std::vector<bool> modules);

    int version() const { return version_; }
    int size() const { return size_; }  // modules per side
    bool dark(int row, int col) const { return modules_[static_cast<std::size_t>(row * size_ + col)]; }

private:
    int version_;
    int size_;
    std::vector<bool> modules_;
};

// Encodes text at error-correction level M in the smallest version that
// holds it, with segment modes and mask chosen by the standard's rules, and
// adds the quiet zone: a version v symbol is 4v + 25 modules on a side.
// Fails for a text too long for any version and for a text with a NUL byte.
util::Result<Symbol> encode(std::string_view text);

// Draws two module rows per line, one character per module column: light
// modules are drawn and dark ones left blank, so the code reads right on a
// dark terminal background. Both dark: space; both light: "█"; light over
// dark: "▀"; dark over light: "▄". A last unpaired row shows light as "▀".
// Every line ends with a line feed.
std::string draw(const Symbol& symbol);

}  // namespace qr
