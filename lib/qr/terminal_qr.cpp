#include "qr/terminal_qr.h"

#include <qrencode.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace qr {
namespace {

constexpr std::string_view kBothLight = "\u2588";   // █
constexpr std::string_view kUpperLight = "\u2580";  // ▀
constexpr std::string_view kLowerLight = "\u2584";  // ▄
constexpr std::string_view kBothDark = " ";

struct QRcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

util::Error encodeError(int err) {
    if (err == ERANGE) return util::Error("text too long for a QR code");
    if (err == ENOMEM) return util::Error("out of memory while encoding a QR code");
    return util::Error("text cannot be encoded as a QR code");
}

std::string_view cell(bool upperDark, bool lowerDark) {
    if (upperDark) return lowerDark ? kBothDark : kLowerLight;
    return lowerDark ? kUpperLight : kBothLight;
}

}  // namespace

Symbol::Symbol(int version, int size, std::vector<bool> modules)
    : version_(version), size_(size), modules_(std::move(modules)) {}

util::Result<Symbol> encode(std::string_view text) {
    // The encoder takes a C string, which would silently end at a NUL.
    if (text.find('\0') != std::string_view::npos) {
        return util::Error("text with a NUL byte cannot be encoded as a QR code");
    }
    const std::string ctext(text);
    errno = 0;
    // Version 0 asks for the smallest version; the 8-bit hint keeps bytes
    // outside the alphanumeric set as they are (UTF-8 included).
    std::unique_ptr<QRcode, QRcodeDeleter> code(
        QRcode_encodeString(ctext.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, /*casesensitive=*/1));
    if (!code) return encodeError(errno);

    const int inner = code->width;
    const int size = inner + 2 * kQuietZone;
    std::vector<bool> modules(static_cast<std::size_t>(size * size), false);
    for (int row = 0; row < inner; ++row) {
        for (int col = 0; col < inner; ++col) {
            // Bit 0 of each byte is the module's colour; the others describe its role.
            const bool dark = (code->data[row * inner + col] & 1) != 0;
            modules[static_cast<std::size_t>((row + kQuietZone) * size + col + kQuietZone)] = dark;
        }
    }
    return Symbol(code->version, size, std::move(modules));
}

std::string draw(const Symbol& symbol) {
    std::string out;
    const int size = symbol.size();
    for (int row = 0; row < size; row += 2) {
        const bool paired = row + 1 < size;
        for (int col = 0; col < size; ++col) {
            // A lone last row is drawn over a blank (dark) half: a dark module
            // stays blank and a light one becomes an upper half block.
            const bool lowerDark = paired ? symbol.dark(row + 1, col) : true;
            out += cell(symbol.dark(row, col), lowerDark);
        }
        out += '\n';
    }
    return out;
}

}  // namespace qr
