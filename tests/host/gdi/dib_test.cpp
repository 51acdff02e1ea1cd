// Device-independent bitmaps from the caller's memory: every depth the pictures use, both row
// orders, the source origin counted from a bitmap's first row in memory, bands of rows,
// stretching, and the calls that are refused.
#include <cstring>
#include <vector>

#include "canvas_fixture.h"
#include "host/win32.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
const std::vector<COLORREF> kColours = {RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),
                                        RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)};

// A bitmap built byte by byte: its header and colour table, and its rows.
struct Dib {
    std::vector<uint8_t> info;
    std::vector<uint8_t> bits;
    size_t stride = 0;
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}

// w x h pixels given top row first: colour-table indexes up to 8 bits, else colours. A core
// header has 3-byte table entries; used is the header's count of table entries (0: all).
Dib MakeDib(int bits, int w, int h, bool topDown, const std::vector<COLORREF>& table,
            const std::vector<uint32_t>& pixels, bool core = false, DWORD used = 0) {
    Dib d;
    size_t header = core ? 12 : 40, entry = core ? 3 : 4;
    d.info.assign(header + table.size() * entry, 0);
    Put32(d.info, 0, static_cast<uint32_t>(header));
    if (core) {
        Put16(d.info, 4, w);
        Put16(d.info, 6, h);
        Put16(d.info, 8, 1);
        Put16(d.info, 10, bits);
    } else {
        Put32(d.info, 4, w);
        Put32(d.info, 8, topDown ? -h : h);
        Put16(d.info, 12, 1);
        Put16(d.info, 14, bits);
        Put32(d.info, 32, used);
    }
    for (size_t i = 0; i < table.size(); ++i) {
        uint8_t* e = d.info.data() + header + i * entry;
        e[0] = GetBValue(table[i]);
        e[1] = GetGValue(table[i]);
        e[2] = GetRValue(table[i]);
    }
    d.stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    d.bits.assign(d.stride * h, 0);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = d.bits.data() + d.stride * (topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * w + x];
            switch (bits) {
                case 1:
                    row[x / 8] |= static_cast<uint8_t>((p & 1) << (7 - x % 8));
                    break;
                case 4:
                    row[x / 2] |= static_cast<uint8_t>((p & 15) << (x % 2 ? 0 : 4));
                    break;
                case 8:
                    row[x] = static_cast<uint8_t>(p);
                    break;
                case 16: {
                    uint16_t v =
                        static_cast<uint16_t>(((GetRValue(p) >> 3) << 10) |
                                              ((GetGValue(p) >> 3) << 5) | (GetBValue(p) >> 3));
                    memcpy(row + x * 2, &v, 2);
                    break;
                }
                default:
                    row[x * (bits / 8)] = GetBValue(p);
                    row[x * (bits / 8) + 1] = GetGValue(p);
                    row[x * (bits / 8) + 2] = GetRValue(p);
                    if (bits == 32) row[x * 4 + 3] = 0xFF;  // not alpha: ignored
                    break;
            }
        }
    }
    return d;
}

// A 4 x 4 true-colour picture whose every pixel tells where it is.
COLORREF At(int x, int y) {
    return RGB(40 + x * 60, 40 + y * 60, 100);
}
Dib Grid(bool topDown) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels.push_back(At(x, y));
    return MakeDib(24, 4, 4, topDown, {}, pixels);
}

class DibTest : public CanvasTest {
protected:
    // Pixels of the grid picture: columns x0.. and rows y0.., each repeated as a stretch by
    // whole numbers repeats them.
    static std::vector<COLORREF> GridPart(int x0, int y0, int w, int h, int step = 1) {
        std::vector<COLORREF> out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.push_back(At(x0 + i / step, y0 + j / step));
        return out;
    }
};

TEST_F(DibTest, EveryDepthAndRowOrderDrawsItsPixels) {
    // Up to 8 bits the pixels name table entries: a 1-bit picture uses two, the others six.
    const std::vector<uint32_t> twoColours = {1, 0, 1, 0, 1, 1};
    const std::vector<uint32_t> indexes = {0, 1, 2, 3, 4, 5};
    std::vector<COLORREF> sixteen = kColours, full = kColours;
    sixteen.resize(16, RGB(0, 0, 0));
    full.resize(256, RGB(0, 0, 0));
    std::vector<uint32_t> colours(kColours.begin(), kColours.end());
    struct Case {
        int bits;
        bool core;
        DWORD used;
        std::vector<COLORREF> table;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {1, false, 0, {RGB(255, 0, 0), RGB(0, 0, 255)}, twoColours},
        {4, false, 0, sixteen, indexes},
        {8, false, 6, kColours, indexes},
        {16, false, 0, {}, colours},
        {24, false, 0, {}, colours},
        {32, false, 0, {}, colours},
        {8, true, 0, full, indexes},
        {24, true, 0, {}, colours},
    };
    for (const Case& c : cases) {
        for (bool topDown : {false, true}) {
            if (c.core && topDown) continue;  // a core header's height has no sign
            SCOPED_TRACE(testing::Message() << c.bits << " bits" << (c.core ? " core" : "")
                                            << (topDown ? " top-down" : " bottom-up"));
            Clear();
            Dib d = MakeDib(c.bits, 3, 2, topDown, c.table, c.pixels, c.core, c.used);
            EXPECT_EQ(SetDIBitsToDevice(dc_, 5, 7, 3, 2, 0, 0, 0, 2, d.bits.data(), d.Info(),
                                        DIB_RGB_COLORS),
                      2);
            std::vector<COLORREF> expected;
            for (uint32_t p : c.pixels) expected.push_back(c.bits <= 8 ? c.table[p] : p);
            EXPECT_EQ(Read(5, 7, 3, 2), expected);
            // Nothing around the picture is touched.
            EXPECT_EQ(Read(4, 6, 5, 1), std::vector<COLORREF>(5, kWhite));
            EXPECT_EQ(Read(4, 9, 5, 1), std::vector<COLORREF>(5, kWhite));
            EXPECT_EQ(GetPixel(dc_, 4, 7), kWhite);
            EXPECT_EQ(GetPixel(dc_, 8, 8), kWhite);
        }
    }
}

// The source origin counts from the first row in memory: the bottom row of a bottom-up picture,
// so that the rectangle with top 0 and bottom 2 of a 4-row picture starts at row 4 - 2.
TEST_F(DibTest, TheSourceOriginAndBandsCountFromTheFirstRowInMemory) {
    Dib up = Grid(false), down = Grid(true);
    EXPECT_EQ(SetDIBitsToDevice(dc_, 20, 10, 2, 2, 1, 4 - 2, 0, 4, up.bits.data(), up.Info(),
                                DIB_RGB_COLORS),
              4);
    EXPECT_EQ(Read(20, 10, 2, 2), GridPart(1, 0, 2, 2));
    EXPECT_EQ(SetDIBitsToDevice(dc_, 30, 10, 2, 2, 1, 0, 0, 4, down.bits.data(), down.Info(),
                                DIB_RGB_COLORS),
              4);
    EXPECT_EQ(Read(30, 10, 2, 2), GridPart(1, 0, 2, 2));

    // A band of rows 1 and 2 (counted from the bottom) draws the picture's middle rows only.
    EXPECT_EQ(SetDIBitsToDevice(dc_, 40, 10, 4, 4, 0, 0, 1, 2, up.bits.data() + up.stride,
                                up.Info(), DIB_RGB_COLORS),
              2);
    EXPECT_EQ(Read(40, 10, 4, 1), std::vector<COLORREF>(4, kWhite));
    EXPECT_EQ(Read(40, 11, 4, 2), GridPart(0, 1, 4, 2));
    EXPECT_EQ(Read(40, 13, 4, 1), std::vector<COLORREF>(4, kWhite));

    // A rectangle reaching past the picture leaves those pixels alone.
    EXPECT_EQ(
        SetDIBitsToDevice(dc_, 50, 10, 4, 4, 2, 0, 0, 4, up.bits.data(), up.Info(), DIB_RGB_COLORS),
        4);
    EXPECT_EQ(Read(50, 10, 2, 4), GridPart(2, 0, 2, 4));
    EXPECT_EQ(Read(52, 10, 2, 4), std::vector<COLORREF>(8, kWhite));
    // Drawing past the window's edge is cut off there.
    RECT client{};
    ASSERT_TRUE(GetClientRect(hwnd_, &client));
    const int x = client.right - 2, y = client.bottom - 2;
    EXPECT_EQ(
        SetDIBitsToDevice(dc_, x, y, 4, 4, 0, 0, 0, 4, up.bits.data(), up.Info(), DIB_RGB_COLORS),
        4);
    EXPECT_EQ(Read(x, y, 2, 2), GridPart(0, 0, 2, 2));
}

TEST_F(DibTest, StretchingTakesTheNearestPixelOfTheSourceRectangle) {
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        Clear();
        Dib d = Grid(topDown);
        EXPECT_EQ(SetStretchBltMode(dc_, COLORONCOLOR), topDown ? COLORONCOLOR : BLACKONWHITE);
        // The whole picture doubled, then halved.
        EXPECT_EQ(StretchDIBits(dc_, 0, 0, 8, 8, 0, 0, 4, 4, d.bits.data(), d.Info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  4);
        EXPECT_EQ(Read(0, 0, 8, 8), GridPart(0, 0, 8, 8, 2));
        EXPECT_EQ(StretchDIBits(dc_, 10, 0, 2, 2, 0, 0, 4, 4, d.bits.data(), d.Info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  4);
        EXPECT_EQ(Read(10, 0, 2, 2),
                  (std::vector<COLORREF>{At(0, 0), At(2, 0), At(0, 2), At(2, 2)}));
        // Rows 2 and 3 from the top: ySrc is 0 from the bottom of a bottom-up picture.
        EXPECT_EQ(StretchDIBits(dc_, 20, 0, 4, 4, 1, topDown ? 2 : 0, 2, 2, d.bits.data(), d.Info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  2);
        EXPECT_EQ(Read(20, 0, 4, 4), GridPart(1, 2, 4, 4, 2));
        // A source rectangle reaching past the picture's right edge: what lies beyond it is
        // not drawn.
        EXPECT_EQ(StretchDIBits(dc_, 30, 0, 4, 4, 2, 0, 4, 4, d.bits.data(), d.Info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  4);
        EXPECT_EQ(Read(30, 0, 2, 4), GridPart(2, 0, 2, 4));
        EXPECT_EQ(Read(32, 0, 2, 4), std::vector<COLORREF>(8, kWhite));
    }
}

TEST_F(DibTest, WhatCannotBeDrawnIsRefusedAndLeavesThePicture) {
    Dib d = Grid(false);
    Dib fields = Grid(false);
    Put32(fields.info, 16, BI_BITFIELDS);
    const BITMAPINFO* info = d.Info();
    const void* bits = d.bits.data();
    EXPECT_EQ(SetDIBitsToDevice(dc_, 0, 0, 4, 4, 0, 0, 0, 4, bits, info, DIB_PAL_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(dc_, 0, 0, 4, 4, 0, 0, 0, 4, fields.bits.data(), fields.Info(),
                                DIB_RGB_COLORS),
              0);
    EXPECT_EQ(SetDIBitsToDevice(dc_, 0, 0, 4, 4, 0, 0, 0, 4, nullptr, info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(0x1234, 0, 0, 4, 4, 0, 0, 0, 4, bits, info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(StretchDIBits(dc_, 0, 0, 8, 8, 0, 0, 4, 4, bits, info, DIB_RGB_COLORS, 0x00EE0086),
              0);
    EXPECT_EQ(StretchDIBits(dc_, 8, 0, -8, 8, 0, 0, 4, 4, bits, info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(dc_, 0, 0, 8, 8, 0, 0, 4, 4, bits, nullptr, DIB_RGB_COLORS, SRCCOPY),
              0);
    EXPECT_EQ(Read(0, 0, 8, 8), std::vector<COLORREF>(64, kWhite));

    EXPECT_EQ(SetStretchBltMode(dc_, 0), 0);
    EXPECT_EQ(SetStretchBltMode(dc_, HALFTONE + 1), 0);
    EXPECT_EQ(SetStretchBltMode(0x1234, COLORONCOLOR), 0);
    EXPECT_EQ(SetStretchBltMode(dc_, HALFTONE), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(dc_, COLORONCOLOR), HALFTONE);
}

}  // namespace
