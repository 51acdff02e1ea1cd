// Pictures from BMP files and resources as DIB sections (LoadImage, GetObject, GetDIBColorTable),
// drawn by BitBlt and by DrawDib, palettes, and the files that are refused.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../modules/dlgtest_ids.h"
#include "canvas_fixture.h"
#include "host/vfw.h"
#include "host/win32.h"
#include "support/imagemagick.h"

namespace {

// Checks how bitmaps get from BMP files and module resources into DIB sections and onto a canvas,
// and which damaged files are turned away. A small picture is written as text, converted by the
// ImageMagick command line, sometimes reworked in memory by the byte helpers, and stored where the
// loader finds it under a C: path. The loaded section is then compared with the file's own bytes,
// and its drawing with the pixels ImageMagick reads from that same file. The fixtures share the
// canvas DC, which has to be cleared between drawings that are compared, and the module fixture
// adds a loaded DLL for the resource cases.
std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file, so a short case keeps nothing of a longer one before it. The temporary
// stream is closed at the end of its statement, so the bytes are on disk before the caller loads
// them.
void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Reads a little-endian value from its highest byte down: 36 00 00 00 in hex gives 54. The cast to
// uint8_t stops a byte above 0x7F from being sign-extended into the higher bits. The caller must
// make sure that four bytes exist at the offset.
uint32_t Get32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// The inverse of Get32, lowest byte first: 300 is stored as 2C 01 00 00 in hex. It overwrites four
// bytes in place and never lengthens the string.
void Put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A BMP file turned top-down: the height negated and the rows in the other order.
std::string TopDown(const std::string& bmp) {
    std::string out = bmp;
    // These offsets hold for headers of 40 bytes or more: start of the rows at 10, width at 18,
    // height at 22, bit count at 28. The older core header has 16-bit sizes and would be misread.
    const uint32_t offset = Get32(bmp, 10);
    const int32_t w = static_cast<int32_t>(Get32(bmp, 18)),
                  h = static_cast<int32_t>(Get32(bmp, 22));
    // Rows are padded to a multiple of 4 bytes. Seven pixels of 24 bits are 168 bits, (168 + 31) /
    // 32 = 6 words, so 24 bytes.
    const size_t stride =
        ((static_cast<size_t>(w) * (static_cast<uint8_t>(bmp[28])) + 31) / 32) * 4;
    Put32(out, 22, static_cast<uint32_t>(-h));
    // The rows are copied from the untouched input, not from the output, so a row already
    // overwritten is never read again. With five rows, row 0 receives row 4.
    for (int32_t r = 0; r < h; ++r)
        out.replace(offset + r * stride, stride, bmp, offset + (h - 1 - r) * stride, stride);
    return out;
}

// A BI_BITFIELDS file with a longer header made into a 40-byte header followed by its masks.
std::string MasksAfterHeader(const std::string& bmp) {
    const uint32_t header = Get32(bmp, 14), offset = Get32(bmp, 10);
    // Longer headers keep the masks at byte 40 of the header, which is where a 40-byte header
    // expects them to follow. So the first 66 bytes can stay as they are, the rest of the long
    // header is dropped, and the rows move up behind the masks.
    std::string out = bmp.substr(0, 14 + 40) + bmp.substr(14 + 40, 12) + bmp.substr(offset);
    // Header size, row offset and file size must all agree with the shortened layout; the rows now
    // start at 14 + 40 + 12 = 66.
    Put32(out, 14, 40);
    Put32(out, 10, 14 + 40 + 12);
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    // 40 bytes and 12 of masks make 52, so a larger header shows that the input really had its
    // masks inside the header and something after them to cut.
    EXPECT_GT(header, 52u);
    return out;
}

class PictureTest : public CanvasTest {
protected:
    // A 7 x 5 picture whose rows differ, of six colours.
    std::filesystem::path Source() {
        const auto source = Device() / "source.ppm";
        std::ofstream out(source);
        out << "P3\n7 5\n255\n";
        // c stays between 1 and 7, and its bits 0, 1 and 2 switch red, green and blue fully on.
        // For i = 1, 5 % 7 + 1 = 6, which is green and blue. Since c is never 0, no pixel is
        // black.
        for (int i = 0; i < 35; ++i) {
            int c = i * 5 % 7 + 1;
            out << (c & 1) * 255 << ' ' << (c >> 1 & 1) * 255 << ' ' << (c >> 2 & 1) * 255 << '\n';
        }
        // The stream closes as the function returns, so the file is complete before convert reads
        // it.
        return source;
    }
    // Draws a bitmap at x, y through a memory DC.
    void Blit(HBITMAP bitmap, int x, int y, int w, int h) {
        HDC memory = CreateCompatibleDC(dc_);
        HGDIOBJ old = SelectObject(memory, bitmap);
        EXPECT_TRUE(BitBlt(dc_, x, y, w, h, memory, 0, 0, SRCCOPY));
        // The bitmap has to leave the memory DC, because one still selected can neither be
        // selected into another DC nor be deleted by the caller.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
};

// Files as ImageMagick writes them, in every kind a bitmap is kept, load as DIB sections whose
// description, colour table and rows are the file's, and draw as ImageMagick reads them.
TEST_F(PictureTest, BitmapFilesLoadAsDibSections) {
    const auto source = Source();
    // Compression and bits are what the loaded section must report. The last word of the options
    // is the output format, and rework, where given, changes the file's bytes before they are
    // loaded.
    const struct {
        const char* name;
        const char* options;  // for convert
        DWORD compression;
        int bits;  // 0: 1, 4 or 8
        std::string (*rework)(const std::string&);
    } kCases[] = {
        {"palette", "-type Palette -compress None BMP3", BI_RGB, 0, nullptr},
        {"two colours", "-monochrome -compress None BMP3", BI_RGB, 1, nullptr},
        {"core header", "-type Palette BMP2", BI_RGB, 0, nullptr},
        {"true colour", "-type TrueColor BMP3", BI_RGB, 24, nullptr},
        {"top-down", "-type TrueColor BMP3", BI_RGB, 24, TopDown},
        {"5-6-5", "-define bmp:subtype=RGB565 BMP", BI_BITFIELDS, 16, nullptr},
        {"5-6-5, masks after the header", "-define bmp:subtype=RGB565 BMP", BI_BITFIELDS, 16,
         MasksAfterHeader},
        {"32 bits with masks", "-type TrueColorAlpha BMP", BI_BITFIELDS, 32, nullptr},
        {"32 bits top-down", "-type TrueColorAlpha BMP", BI_BITFIELDS, 32, TopDown},
    };
    int x = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string options = c.options;
        // The format goes in front of the output name as a prefix, so "-type TrueColor BMP3" is
        // split at its last space into options and BMP3:'made.bmp'.
        const size_t format = options.rfind(' ');
        const auto made = Device() / "made.bmp";
        const std::string command = "convert '" + source.string() + "' " +
                                    options.substr(0, format) + " " + options.substr(format + 1) +
                                    ":'" + made.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string bytes = ReadBytes(made);
        if (c.rework) bytes = c.rework(bytes);
        WriteBytes(Fs("C/Logos/logo.bmp"), bytes);
        testing_support::Picture picture;
        // The expected pixels come from the finished file rather than from the source picture, so
        // colours lost to two-colour or 5-6-5 storage are lost on both sides of the comparison.
        ASSERT_TRUE(testing_support::ReadWithImageMagick(Fs("C/Logos/logo.bmp"), picture));
        ASSERT_EQ(picture.width, 7);
        ASSERT_EQ(picture.height, 5);
        const std::vector<COLORREF>& expected = picture.pixels;

        HBITMAP bitmap = static_cast<HBITMAP>(
            LoadImageA(0, "C:\\Logos\\logo.bmp", IMAGE_BITMAP, 0, 0,
                       LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_LOADFROMFILE));
        ASSERT_NE(bitmap, 0u) << GetLastError();
        DIBSECTION ds{};
        ASSERT_EQ(GetObjectA(bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
        // In the core header, offset 22 holds the planes and bit count instead of a height. Read
        // as one number they are positive, so that case rightly counts as bottom-up.
        const bool topDown = static_cast<int32_t>(Get32(bytes, 22)) < 0;
        EXPECT_EQ(ds.dsBm.bmWidth, 7);
        EXPECT_EQ(ds.dsBm.bmHeight, 5);
        // Whatever header the file has, core or longer, the section describes itself with the
        // 40-byte one.
        EXPECT_EQ(ds.dsBmih.biSize, 40u);
        EXPECT_EQ(ds.dsBmih.biHeight, topDown ? -5 : 5);
        EXPECT_EQ(ds.dsBmih.biCompression, c.compression);
        const int bits = ds.dsBm.bmBitsPixel;
        EXPECT_EQ(ds.dsBmih.biBitCount, bits);
        if (c.bits != 0) {
            EXPECT_EQ(bits, c.bits);
        } else {
            EXPECT_TRUE(bits == 1 || bits == 4 || bits == 8) << bits;
        }
        // For 7 pixels this gives 4 bytes at 1 or 4 bits, 8 at 8 bits, 16 at 16 bits, 24 at 24
        // bits and 28 at 32 bits.
        const size_t stride = ((7u * bits + 31) / 32) * 4;
        EXPECT_EQ(ds.dsBm.bmWidthBytes, static_cast<LONG>(stride));
        // The rows are the file's, byte for byte.
        ASSERT_NE(ds.dsBm.bmBits, nullptr);
        // The padding at the end of each row is compared too, and a top-down file must keep its
        // row order in memory.
        EXPECT_EQ(std::string(static_cast<const char*>(ds.dsBm.bmBits), stride * 5),
                  bytes.substr(Get32(bytes, 10), stride * 5));
        if (c.compression == BI_BITFIELDS) {
            // The middle mask is green: bits 5 to 10 in 5-6-5, and bits 8 to 15 in the 32-bit
            // files.
            EXPECT_EQ(ds.dsBitfields[1], bits == 16 ? 0x7E0u : 0xFF00u);
        }
        // BITMAP only, when there is no room for more.
        BITMAP bm{};
        EXPECT_EQ(GetObjectA(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmBits, ds.dsBm.bmBits);

        // A palette picture's colour table through a memory DC; none above 8 bits.
        HDC memory = CreateCompatibleDC(dc_);
        // GetDIBColorTable reads the table of the bitmap selected into the DC, so the section must
        // be selected first.
        HGDIOBJ old = SelectObject(memory, bitmap);
        RGBQUAD table[256];
        const UINT entries = GetDIBColorTable(memory, 0, 256, table);
        if (bits <= 8) {
            EXPECT_GE(entries, 2u);
            EXPECT_LE(entries, 1u << bits);
            // The order of the table is left open; it is enough that each colour of the picture
            // occurs in it somewhere.
            for (COLORREF colour : expected) {
                bool found = false;
                for (UINT i = 0; i < entries; ++i)
                    found = found ||
                            RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue) == colour;
                EXPECT_TRUE(found) << std::hex << colour;
            }
            // Starting at the last entry, a request for ten yields one. This writes over table[0],
            // so it has to come after the search.
            EXPECT_EQ(GetDIBColorTable(memory, entries - 1, 10, table), 1u);
        } else {
            EXPECT_EQ(entries, 0u);
        }
        // The section is released here because Blit selects it into a memory DC of its own.
        SelectObject(memory, old);
        DeleteDC(memory);

        Clear();
        // The nine cases draw at x = 0, 10 and so on to 80; the remainder would bring an eleventh
        // back to 0.
        Blit(bitmap, x % 100, 0, 7, 5);
        EXPECT_EQ(Read(x % 100, 0, 7, 5), expected);
        x += 10;
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

// Files that are no bitmap LoadImage takes give NULL and leave nothing behind.
TEST_F(PictureTest, DamagedFilesAreRefused) {
    const auto made = Device() / "made.bmp";
    const std::string command =
        "convert '" + Source().string() + "' -type TrueColor BMP3:'" + made.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string good = ReadBytes(made);
    // 14 + 40 bytes with no colour table. The header edits and the size of the palette case below
    // rely on this layout.
    ASSERT_EQ(Get32(good, 10), 54u);
    // Gives a copy with one 32-bit field changed. The bit count at 28 has only 16 bits, so writing
    // there also clears the low half of the compression field, which is already zero in this file.
    auto with = [&](size_t at, uint32_t v) {
        std::string b = good;
        Put32(b, at, v);
        return b;
    };
    // An 8-bit picture of 2 x 1 that says its colour table has 300 entries.
    std::string palette = with(28, 8);
    Put32(palette, 18, 2);
    Put32(palette, 22, 1);
    Put32(palette, 46, 300);
    // One row of two 8-bit pixels is padded to 4 bytes, so the file is 54 + 1200 + 4 = 1258 bytes
    // with its row at 1254. Table and row are wholly present; the count of 300 is what exceeds the
    // 256 colours that 8 bits can index.
    palette.resize(54 + 300 * 4 + 4, '\x10');
    Put32(palette, 10, 54 + 300 * 4);
    // Each case spoils one thing about the good file or replaces it altogether. The cut at 30
    // bytes ends just before the compression field, and the row offset of 20 points into the 54
    // bytes of headers.
    const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {
        {"empty", ""},
        {"no BM", "XY" + good.substr(2)},
        {"cut in its rows", good.substr(0, good.size() - 3)},
        {"cut in its header", good.substr(0, 30)},
        {"rows beyond the file", with(10, static_cast<uint32_t>(good.size()))},
        {"rows inside the header", with(10, 20)},
        {"2^31 wide", with(18, 0x80000000u)},
        {"65536 high", with(22, 65536)},
        {"no width", with(18, 0)},
        {"run-length compressed", with(30, 1)},
        {"BI_BITFIELDS of 24 bits", with(30, BI_BITFIELDS)},
        {"7 bits", with(28, 7)},
        {"a header of 20 bytes", with(14, 20)},
        {"300 palette entries", palette},
        {"10 MB of noise", std::string(10 << 20, '\x5A')},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        WriteBytes(Fs("C/bad.bmp"), c.bytes);
        // Clears the code left by the previous case, so the value checked below must have been set
        // by this call.
        SetLastError(0);
        EXPECT_EQ(
            LoadImageA(0, "C:\\bad.bmp", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE),
            0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    }
    WriteBytes(Fs("C/good.bmp"), good);
    // The undamaged bytes load from the same folder, which shows that the refusals above come from
    // the damage and not from the path.
    EXPECT_NE(LoadImageA(0, "C:\\good.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), 0u);
    // Missing, a folder, a size other than its own.
    EXPECT_EQ(LoadImageA(0, "C:\\none.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    std::filesystem::create_directories(Fs("C/folder.bmp"));
    EXPECT_EQ(LoadImageA(0, "C:\\folder.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), 0u);
    // 14 x 10 is twice the picture's 7 x 5: a file is not stretched to a requested size.
    EXPECT_EQ(LoadImageA(0, "C:\\good.bmp", IMAGE_BITMAP, 14, 10, LR_LOADFROMFILE), 0u);
}

// Adds the test DLL to the canvas, for bitmaps that come from resources.
class PictureModuleTest : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        if (IsSkipped()) return;
        // The variable must be set before LoadLibraryW, which is given a bare file name. TearDown
        // removes it again so that later tests in the process do not inherit it.
        setenv("HOST_MODULE_PATH", testing_support::LibDir().c_str(), 1);
        module_ = LoadLibraryW(u"DlgTest.dll");
        ASSERT_NE(module_, 0u);
    }
    void TearDown() override {
        // The handle is still 0 when SetUp was skipped or the load failed, and then there is
        // nothing to free.
        if (module_ != 0) FreeLibrary(module_);
        unsetenv("HOST_MODULE_PATH");
        PictureTest::TearDown();
    }
    HMODULE module_ = 0;
};

// A bitmap resource as a DIB section draws as LoadBitmap draws it; DrawDib draws the section's
// rows at their own size with -1 extents, and a part of them counted from the top.
TEST_F(PictureModuleTest, ResourceBitmapsAndDrawDib) {
    HBITMAP section =
        static_cast<HBITMAP>(LoadImageA(module_, MAKEINTRESOURCEA(IDB_BANNER), IMAGE_BITMAP, 0, 0,
                                        LR_CREATEDIBSECTION | LR_DEFAULTSIZE));
    ASSERT_NE(section, 0u) << GetLastError();
    HBITMAP plain = LoadBitmapW(module_, MAKEINTRESOURCEW(IDB_BANNER));
    ASSERT_NE(plain, 0u);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
    const int w = ds.dsBm.bmWidth, h = ds.dsBm.bmHeight;
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(ds.dsBmih.biBitCount, 8);
    // LoadBitmap's bitmap is no DIB section: a BITMAP however much room is given.
    EXPECT_EQ(GetObjectW(plain, sizeof ds, &ds), static_cast<int>(sizeof(BITMAP)));
    // The call on the plain bitmap wrote over the BITMAP at the start of ds, so the section is
    // described afresh; the bits pointer is needed for DrawDib below.
    ASSERT_EQ(GetObjectW(section, sizeof ds, &ds), static_cast<int>(sizeof ds));

    Blit(plain, 0, 0, w, h);
    const auto expected = Read(0, 0, w, h);
    // Without clearing, the plain bitmap's pixels would still be there and the comparison would
    // pass even if the section drew nothing.
    Clear();
    Blit(section, 0, 0, w, h);
    EXPECT_EQ(Read(0, 0, w, h), expected);

    // The description and colour table as the About page hands them to DrawDib.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header = ds.dsBmih;
    HDC memory = CreateCompatibleDC(dc_);
    HGDIOBJ old = SelectObject(memory, section);
    ASSERT_GT(GetDIBColorTable(memory, 0, 256, info.colours), 0u);
    SelectObject(memory, old);
    DeleteDC(memory);

    HDRAWDIB dd = DrawDibOpen();
    ASSERT_NE(dd, 0u);
    Clear();
    EXPECT_TRUE(DrawDibDraw(dd, dc_, 20, 10, -1, -1, &info.header, ds.dsBm.bmBits, 0, 0, -1, -1,
                            DDF_BACKGROUNDPAL));
    EXPECT_EQ(Read(20, 10, w, h), expected);
    // The column just right of the picture is still white, so -1 did not widen the drawing beyond
    // its 24 pixels.
    EXPECT_EQ(Read(20 + w, 10, 1, h), std::vector<COLORREF>(h, RGB(255, 255, 255)));
    // Rows 2 and 3 from the top, columns 4 to 9, stretched to twice their size.
    Clear();
    EXPECT_TRUE(DrawDibDraw(dd, dc_, 0, 0, 12, 4, &info.header, ds.dsBm.bmBits, 4, 2, 6, 2, 0));
    // Each source pixel covers a 2 x 2 square. Canvas pixel (5, 3) comes from row 2 + 3 / 2 = 3
    // and column 4 + 5 / 2 = 6, which is index 3 * 24 + 6 = 78.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(GetPixel(dc_, x, y), expected[(2 + y / 2) * w + 4 + x / 2]) << x << "," << y;
    EXPECT_TRUE(DrawDibClose(dd));
    // A closed handle is refused, both for a second close and for drawing.
    EXPECT_FALSE(DrawDibClose(dd));
    EXPECT_FALSE(DrawDibDraw(dd, dc_, 0, 0, -1, -1, &info.header, ds.dsBm.bmBits, 0, 0, -1, -1, 0));

    SetLastError(0);
    EXPECT_EQ(LoadImageA(module_, MAKEINTRESOURCEA(999), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    DeleteObject(plain);
    DeleteObject(section);
}

// Palettes keep their entries; a font describes itself in either character form.
TEST_F(PictureTest, PalettesAndFontsDescribeThemselves) {
    // Laid out like LOGPALETTE, which declares room for a single entry, with space for three.
    struct {
        WORD version, count;
        PALETTEENTRY entries[3];
    } logical{0x300, 3, {{10, 20, 30, PC_NOCOLLAPSE}, {40, 50, 60, 0}, {70, 80, 90, 0}}};
    HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical));
    ASSERT_NE(palette, 0u);
    WORD count = 0;
    // For a palette, GetObject gives just the number of entries, as a 2-byte WORD.
    EXPECT_EQ(GetObjectA(palette, sizeof count, &count), 2);
    EXPECT_EQ(count, 3);
    PALETTEENTRY back[4]{};
    // Four entries are asked for from index 1, but only two remain, so back[0] is the second
    // colour and back[1] the third.
    EXPECT_EQ(GetPaletteEntries(palette, 1, 4, back), 2u);
    EXPECT_EQ(back[0].peRed, 40);
    EXPECT_EQ(back[1].peBlue, 90);
    HPALETTE halftone = CreateHalftonePalette(dc_);
    ASSERT_NE(halftone, 0u);
    // With no buffer and a count of 0 the call returns the size of the palette.
    EXPECT_EQ(GetPaletteEntries(halftone, 0, 0, nullptr), 256u);
    EXPECT_EQ(SelectPalette(dc_, palette, FALSE),
              static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
    // Returns the palette selected before, which is thereby out of the DC and can be deleted.
    EXPECT_EQ(SelectPalette(dc_, halftone, TRUE), palette);
    EXPECT_EQ(RealizePalette(dc_), 0u);
    DeleteObject(palette);
    DeleteObject(halftone);

    LOGFONTA bold{};
    bold.lfHeight = -13;
    bold.lfWeight = FW_BOLD;
    bold.lfUnderline = 1;
    strcpy(bold.lfFaceName, "MS Sans Serif");
    HFONT font = CreateFontIndirectA(&bold);
    ASSERT_NE(font, 0u);
    LOGFONTA a{};
    EXPECT_EQ(GetObjectA(font, sizeof a, &a), static_cast<int>(sizeof a));
    EXPECT_EQ(a.lfHeight, -13);
    EXPECT_EQ(a.lfWeight, FW_BOLD);
    EXPECT_EQ(a.lfUnderline, 1);
    EXPECT_STREQ(a.lfFaceName, "MS Sans Serif");
    // A buffer one byte too small gets 0, not a shortened description.
    EXPECT_EQ(GetObjectA(font, sizeof a - 1, &a), 0);
    LOGFONTW wide{};
    // The font was made from the narrow form, and its face name comes back converted to UTF-16.
    EXPECT_EQ(GetObjectW(font, sizeof wide, &wide), static_cast<int>(sizeof wide));
    EXPECT_EQ(std::u16string(wide.lfFaceName), u"MS Sans Serif");
    DeleteObject(font);
}

}  // namespace
