// Reading a QR Code drawn with block characters back the way a phone would:
// the characters become a picture (each character cell one module wide and
// two modules tall, the drawn halves light, the blank ones dark like the
// terminal background), and zbarimg decodes the picture.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drawnqr {

// One text line of a drawing as its two module rows; true is light.
struct CellRows {
    std::vector<bool> upper, lower;
};

// The cells of one drawn line, or nullopt when it holds anything but the
// four drawing characters.
inline std::optional<CellRows> readLine(std::string_view line) {
    struct Glyph {
        std::string_view text;
        bool upperLight, lowerLight;
    };
    static constexpr Glyph glyphs[] = {
        {"\u2588", true, true}, {"\u2580", true, false}, {"\u2584", false, true}, {" ", false, false}};
    CellRows rows;
    while (!line.empty()) {
        bool known = false;
        for (const Glyph& glyph : glyphs) {
            if (line.substr(0, glyph.text.size()) == glyph.text) {
                rows.upper.push_back(glyph.upperLight);
                rows.lower.push_back(glyph.lowerLight);
                line.remove_prefix(glyph.text.size());
                known = true;
                break;
            }
        }
        if (!known) return std::nullopt;
    }
    return rows;
}

// The lines of a drawing without their line feeds.
inline std::vector<std::string> lines(const std::string& drawing) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < drawing.size()) {
        std::size_t end = drawing.find('\n', start);
        if (end == std::string::npos) end = drawing.size();
        out.push_back(drawing.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The picture a terminal shows of the drawing, two module rows per line;
// empty when a line holds an unknown character.
inline std::vector<std::vector<bool>> picture(const std::string& drawing) {
    std::vector<std::vector<bool>> light;
    for (const std::string& line : lines(drawing)) {
        auto rows = readLine(line);
        if (!rows) return {};
        light.push_back(rows->upper);
        light.push_back(rows->lower);
    }
    return light;
}

// Decodes the drawing with zbarimg and returns what it read ("" when it
// found no code). The picture is scaled and framed by terminal background.
inline std::string scan(const std::string& drawing) {
    const std::vector<std::vector<bool>> light = picture(drawing);
    if (light.empty()) return "";
    constexpr std::size_t scale = 6, margin = 24;
    std::size_t columns = 0;
    for (const auto& row : light) columns = std::max(columns, row.size());
    const std::size_t width = columns * scale + 2 * margin, height = light.size() * scale + 2 * margin;
    std::string pixels(width * height, '\0');
    for (std::size_t y = 0; y < light.size() * scale; ++y) {
        const auto& row = light[y / scale];
        for (std::size_t x = 0; x < row.size() * scale; ++x) {
            if (row[x / scale]) pixels[(y + margin) * width + x + margin] = '\xff';
        }
    }

    char path[] = "/tmp/drawn-qr-XXXXXX.pgm";
    const int fd = mkstemps(path, 4);
    if (fd < 0) return "";
    close(fd);
    std::ofstream(path, std::ios::binary) << "P5\n" << width << ' ' << height << "\n255\n" << pixels;

    std::string decoded;
    if (FILE* zbar = popen((std::string("zbarimg --raw -q ") + path + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, zbar)) > 0) decoded.append(buffer, n);
        pclose(zbar);
    }
    std::remove(path);
    // zbarimg ends each decoded symbol with a line feed.
    if (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
    return decoded;
}

}  // namespace drawnqr
