/*
 * Tests the QR encoder and the terminal drawing of its symbols. encode picks a version and lays
 * out modules inside a light quiet zone. draw turns each pair of module rows into one text line of
 * block characters. The drawn_qr helpers read that text back into modules, or hand it to a
 * scanner. The tests move from hand-built symbols to encoded ones, and end with a round trip in
 * which the scanned text must equal the encoded text.
 */
#include "qr/terminal_qr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawn_qr.h"

namespace {

// A symbol from rows of '#' (dark) and '.' (light).
qr::Symbol symbolOf(const std::vector<std::string>& rows) {
    // Modules are pushed row after row, '#' as dark and any other character as light; the row
    // count is passed as the second argument, and each row here is that many characters long.
    std::vector<bool> modules;
    for (const std::string& row : rows) {
        for (char c : row) modules.push_back(c == '#');
    }
    return qr::Symbol(1, static_cast<int>(rows.size()), modules);
}

// Dark modules are left blank and light ones drawn. So the first column, dark over dark, is a
// space, and the second, light over light, is a full block; the lone fifth row fills only upper
// halves, with its lower half blank like a dark module.
TEST(TerminalQrDrawTest, EachPairOfRowsBecomesOneLineAndALoneLastRowItsOwn) {
    // The first line's columns cover all four pairs: dark/dark, light/light,
    // light/dark, dark/light.
    const qr::Symbol symbol = symbolOf({
        "#..#.",
        "#.#..",
        ".#.#.",
        ".....",
        "#.#.#",
    });
    EXPECT_EQ(qr::draw(symbol),
              " \u2588\u2580\u2584\u2588\n"
              "\u2588\u2584\u2588\u2584\u2588\n"
              " \u2580 \u2580 \n");
}

TEST(TerminalQrEncodeTest, PicksTheSmallestVersionForTheText) {
    struct Case {
        std::string text;
        int version;
    };
    // Level M capacities of version 1: 34 digits, 20 alphanumerics, 14 bytes;
    // the encoder must pick the compact modes to reach them.
    const Case cases[] = {
        {"a", 1},
        {std::string(34, '7'), 1},
        {std::string(35, '7'), 2},
        {"HTTPS://KOVA.EXAMPLE", 1},
        {"https://kova.ex", 2},
        {std::string(2331, 'x'), 40},
    };
    // size() includes the quiet zone: 4v+17 symbol modules plus eight for the light margin on both
    // sides, so version 1 is 29 wide. Lowercase text falls back to bytes, so 15 of them need
    // version 2, while 20 uppercase alphanumerics still fit version 1.
    for (const Case& c : cases) {
        auto symbol = qr::encode(c.text);
        ASSERT_TRUE(symbol.ok()) << c.text.size() << ": " << symbol.error().message();
        EXPECT_EQ(symbol->version(), c.version) << c.text;
        EXPECT_EQ(symbol->size(), 4 * c.version + 25) << c.text;
    }
}

TEST(TerminalQrEncodeTest, QuietZoneIsLightAndFinderPatternsSitInsideIt) {
    auto symbol = qr::encode("otpauth://totp/KOVA:bob?secret=ABC&issuer=KOVA");
    ASSERT_TRUE(symbol.ok());
    const int size = symbol->size();
    for (int i = 0; i < size; ++i) {
        for (int q = 0; q < qr::kQuietZone; ++q) {
            // Each pass checks the q-th ring in from all four edges at position i.
            EXPECT_FALSE(symbol->dark(q, i) || symbol->dark(size - 1 - q, i) || symbol->dark(i, q) ||
                         symbol->dark(i, size - 1 - q))
                << "quiet zone module " << q << "," << i;
        }
    }
    // Outer corners of the three finder patterns, and the light gap inside them.
    const int far = size - qr::kQuietZone - 1;
    // The quiet zone is four modules wide, so index 4 is the first symbol module and these three
    // points are the outer corners of the finders at top left, top right and bottom left, row
    // first.
    EXPECT_TRUE(symbol->dark(4, 4) && symbol->dark(4, far) && symbol->dark(far, 4));
    // One step further in along the diagonal, each finder has its light ring.
    EXPECT_FALSE(symbol->dark(5, 5) || symbol->dark(5, far - 1) || symbol->dark(far - 1, 5));
}

TEST(TerminalQrEncodeTest, RefusesTextsItCannotEncode) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {std::string(2332, 'x'), "text too long for a QR code"},
        {std::string("a\0b", 3), "text with a NUL byte cannot be encoded as a QR code"},
    };
    // 2332 bytes is one more than version 40 holds at this level; the NUL case keeps its NUL only
    // because the string is built with an explicit length of 3.
    for (const Case& c : cases) {
        auto symbol = qr::encode(c.text);
        ASSERT_FALSE(symbol.ok()) << c.text.size();
        EXPECT_EQ(symbol.error().message(), c.error);
    }
}

TEST(TerminalQrDrawTest, DrawingShowsEveryModuleOfAnEncodedSymbol) {
    auto symbol = qr::encode("otpauth://totp/KOVA:kovaadmin?secret=JBFHX9CSUMMI2IFV&issuer=KOVA");
    ASSERT_TRUE(symbol.ok());
    const std::string drawing = qr::draw(*symbol);
    ASSERT_EQ(drawing.back(), '\n');
    const auto lines = drawnqr::lines(drawing);
    // An odd size of 4v+25 rows packs two per line, with the last row alone, which gives (4v+26)/2
    // = 2v+13 lines.
    EXPECT_EQ(static_cast<int>(lines.size()), 2 * symbol->version() + 13);

    const auto light = drawnqr::picture(drawing);
    // picture reads two rows from every line, so the lone last row brings one extra blank row,
    // which the loop below leaves out.
    ASSERT_EQ(static_cast<int>(light.size()), symbol->size() + 1);
    for (int row = 0; row < symbol->size(); ++row) {
        ASSERT_EQ(static_cast<int>(light[row].size()), symbol->size());
        for (int col = 0; col < symbol->size(); ++col) {
            // A drawn half cell is a light module, so each picture cell must be the inverse of
            // dark().
            EXPECT_EQ(light[row][col], !symbol->dark(row, col)) << row << "," << col;
        }
    }
}

TEST(TerminalQrScanTest, ScannerReadsTheDrawnText) {
    const std::string texts[] = {
        "otpauth://totp/KOVA:kovaadmin?secret=JBFHX9CSUMMI2IFV&issuer=KOVA",
        "otpauth://totp/Acme Corp:ops team:bob?secret=GEZDGNBVGY3TQOJQ&issuer=Acme Corp",
        "0123456789012345678901234567890123",
        "https://kova.example/" + std::string(300, 'z'),
    };
    for (const std::string& text : texts) {
        auto symbol = qr::encode(text);
        ASSERT_TRUE(symbol.ok()) << text;
        // scan gives "" when nothing is decoded, so a failed read shows as a mismatch with an
        // empty string; the texts cover digits only, spaces and colons, and a long text needing a
        // larger version.
        EXPECT_EQ(drawnqr::scan(qr::draw(*symbol)), text);
    }
}

}  // namespace
