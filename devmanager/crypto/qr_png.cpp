/*
 * Turns text into a PNG image of its QR code without an image library. libqrencode builds the
 * module matrix, and rasterise scales it into 1-bit pixel rows, each led by a PNG filter byte.
 * zlib deflates those rows, and qrPng wraps the result in IHDR, IDAT and IEND chunks after the
 * 8-byte PNG signature. appendChunk writes each chunk as a big-endian length, then the type and
 * data, then a CRC-32.
 */
#include "crypto/qr_png.h"

#include <qrencode.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>

namespace devmanager {
namespace {

// Each module becomes a 4×4 block of pixels; with the quiet zone, a 21-module code is (21 + 8) × 4
// = 116 pixels square.
constexpr int kScale = 4;
constexpr int kQuietZone = 4;

// Writes the value most significant byte first, as PNG requires for lengths, sizes and CRCs.
void appendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// The length counts only the data, while the CRC covers type and data together, which is why both
// are joined in body first.
void appendChunk(std::string& png, std::string_view type, std::string_view data) {
    appendBigEndian(png, static_cast<uint32_t>(data.size()));
    std::string body(type);
    body += data;
    png += body;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    appendBigEndian(png, static_cast<uint32_t>(crc));
}

// Rows of 1-bit pixels (1 = white), each led by filter byte 0.
std::string rasterise(const QRcode& qr) {
    const int modules = qr.width + 2 * kQuietZone;
    const int pixels = modules * kScale;
    // Rows are padded to whole bytes: 116 pixels need (116 + 7) / 8 = 15 bytes, and the last 4
    // bits are unused.
    const int rowBytes = (pixels + 7) / 8;
    std::string raw;
    raw.reserve(static_cast<std::size_t>(pixels * (rowBytes + 1)));
    for (int y = 0; y < pixels; ++y) {
        std::string row(static_cast<std::size_t>(rowBytes), '\0');
        // my and mx map a pixel back to its module; values below 0 or at width and beyond fall in
        // the quiet zone and stay white.
        const int my = y / kScale - kQuietZone;
        for (int x = 0; x < pixels; ++x) {
            const int mx = x / kScale - kQuietZone;
            const bool inside = mx >= 0 && my >= 0 && mx < qr.width && my < qr.width;
            // libqrencode marks a dark module in the lowest bit of each byte, so only that bit is
            // tested.
            const bool dark = inside && (qr.data[my * qr.width + mx] & 1);
            // Pixel 0 of each byte is bit 0x80; a zeroed row is all black until its white pixels
            // are set here.
            if (!dark) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        }
        // Filter type 0 (none) before every row, matching the no-filter method written in the
        // header.
        raw.push_back('\0');
        raw += row;
    }
    return raw;
}

}  // namespace

std::string qrPng(std::string_view text) {
    const std::string input(text);
    // Version 0 lets the library choose the smallest version that fits, and the unique_ptr frees
    // the code on every return path.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
        QRcode_encodeString(input.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!qr) return "";

    const std::string raw = rasterise(*qr);
    // compressBound gives a worst-case size, so compress2 has room; the buffer is then cut to the
    // real length.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return "";
    }
    packed.resize(packedSize);

    // Width and height are the same value because a QR code is square.
    const auto side = static_cast<uint32_t>((qr->width + 2 * kQuietZone) * kScale);
    std::string header;
    appendBigEndian(header, side);
    appendBigEndian(header, side);
    header +=
        std::string("\x01\x00\x00\x00\x00", 5);  // bit depth 1, grayscale, deflate, no filter, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

}  // namespace devmanager
