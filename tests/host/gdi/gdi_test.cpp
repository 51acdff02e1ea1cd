// Drawing as the dialogs use it: fonts and their measures, text colours, bitmaps and icons from
// a module's resources, blits with and without a colour key, and pictures of windows.
#include <fstream>
#include <string>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/pixels.h"
#include "support/process.h"
#include "support/top_window.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
using testing_support::RunProcess;

class GdiTest : public DlgTestModuleTest {
protected:
    void SetUp() override {
        DlgTestModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        canvas_ =
            testing_support::MakeWindow(u"Canvas", DefWindowProcW, u"Canvas", WS_POPUP | WS_VISIBLE,
                                        120, 60, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ASSERT_NE(canvas_, 0u);
        dc_ = GetDC(canvas_);
        RECT all{0, 0, 120, 60};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void TearDown() override {
        if (dc_ != 0) ReleaseDC(canvas_, dc_);
        if (canvas_ != 0) DestroyWindow(canvas_);
        DlgTestModuleTest::TearDown();
    }
    static HFONT Font(LONG height, LONG weight, bool underline) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfUnderline = underline ? 1 : 0;
        std::u16string face = u"MS Sans Serif";
        std::copy(face.begin(), face.end(), lf.lfFaceName);
        return CreateFontIndirectW(&lf);
    }
    static TEXTMETRICW Metrics(HDC dc, HFONT font) {
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW tm{};
        EXPECT_TRUE(GetTextMetricsW(dc, &tm));
        SelectObject(dc, old);
        return tm;
    }
    // Pixels near the colour (text is antialiased at its edges).
    int Count(COLORREF colour, const RECT& r) {
        auto near = [](int a, int b) { return a - b < 64 && b - a < 64; };
        return testing_support::CountPixels(dc_, r, [&](COLORREF p) {
            return near(GetRValue(p), GetRValue(colour)) && near(GetGValue(p), GetGValue(colour)) &&
                   near(GetBValue(p), GetBValue(colour));
        });
    }

    HWND canvas_ = 0;
    HDC dc_ = 0;
};

// The settings dialog's fonts: bold and underlined copies of the dialog font, made from its
// metrics (height + 2, average width + 1).
TEST_F(GdiTest, FontsTheirMetricsAndExtents) {
    HDC screen = GetDC(0);
    HFONT normal = Font(-11, FW_NORMAL, false);
    TEXTMETRICW tm = Metrics(screen, normal);
    EXPECT_EQ(tm.tmAveCharWidth, 6);
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_EQ(tm.tmUnderlined, 0);
    // The stock font is the dialog font.
    TEXTMETRICW stock = Metrics(screen, static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    EXPECT_EQ(stock.tmHeight, tm.tmHeight);

    HFONT bold = Font(tm.tmHeight + 2, FW_EXTRABOLD, false);
    HFONT underlined = Font(tm.tmHeight + 2, FW_NORMAL, true);
    TEXTMETRICW tb = Metrics(screen, bold), tu = Metrics(screen, underlined);
    EXPECT_EQ(tb.tmWeight, FW_EXTRABOLD);
    EXPECT_NEAR(tb.tmHeight, tm.tmHeight + 2, 1);  // a positive height is the cell's
    EXPECT_EQ(tu.tmUnderlined, 1);

    SIZE plain{}, heavy{}, empty{};
    SelectObject(screen, normal);
    ASSERT_TRUE(GetTextExtentPoint32W(screen, u"Halvoran", 8, &plain));
    ASSERT_TRUE(GetTextExtentPoint32W(screen, u"", 0, &empty));
    SelectObject(screen, bold);
    ASSERT_TRUE(GetTextExtentPoint32W(screen, u"Halvoran", 8, &heavy));
    EXPECT_GT(plain.cx, 8 * 4);
    EXPECT_GT(heavy.cx, plain.cx);
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, tm.tmHeight);

    LOGFONTW back{};
    ASSERT_EQ(GetObjectW(bold, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfWeight, FW_EXTRABOLD);
    EXPECT_EQ(std::u16string(back.lfFaceName), u"MS Sans Serif");
    LOGFONTA narrow{};
    narrow.lfHeight = -11;
    std::string face = "Courier New";
    std::copy(face.begin(), face.end(), narrow.lfFaceName);
    HFONT mono = CreateFontIndirectA(&narrow);
    ASSERT_NE(mono, 0u);
    SIZE i{}, w{};
    SelectObject(screen, mono);
    GetTextExtentPoint32W(screen, u"iiii", 4, &i);
    GetTextExtentPoint32W(screen, u"WWWW", 4, &w);
    EXPECT_EQ(i.cx, w.cx);  // a fixed-pitch face for "Courier"
    ReleaseDC(0, screen);
    for (HFONT f : {normal, bold, underlined, mono}) EXPECT_TRUE(DeleteObject(f));
}

// Text is drawn in the text colour, on the background colour unless the mode is transparent,
// and an underlined font draws its line.
TEST_F(GdiTest, TextColoursModesAndUnderline) {
    SetTextColor(dc_, RGB(255, 0, 0));
    SetBkColor(dc_, RGB(0, 255, 0));
    SetBkMode(dc_, OPAQUE);
    TextOutW(dc_, 0, 0, u"MMM", 3);
    RECT first{0, 0, 40, 20};
    EXPECT_GT(Count(RGB(255, 0, 0), first), 10);
    EXPECT_GT(Count(RGB(0, 255, 0), first), 10);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, RGB(0, 0, 255));
    TextOutW(dc_, 60, 0, u"MMM", 3);
    RECT second{60, 0, 100, 20};
    EXPECT_GT(Count(RGB(0, 0, 255), second), 10);
    EXPECT_EQ(Count(RGB(0, 255, 0), second), 0);

    // A row of the underlined text with ink all across the word, which the plain text lacks.
    auto inkedRow = [&](int top, int height, int width) {
        for (int y = top; y < top + height; ++y) {
            const int ink = testing_support::CountPixels(
                dc_, RECT{1, y, width - 1, y + 1}, [](COLORREF p) { return GetRValue(p) < 200; });
            if (ink == width - 2) return true;
        }
        return false;
    };
    HFONT underlined = Font(-11, FW_NORMAL, true);
    SetTextColor(dc_, RGB(0, 0, 0));
    SIZE size{};
    GetTextExtentPoint32W(dc_, u"i i", 3, &size);
    TextOutW(dc_, 0, 44, u"i i", 3);
    EXPECT_FALSE(inkedRow(44, size.cy, size.cx));
    SelectObject(dc_, underlined);
    TextOutW(dc_, 0, 28, u"i i", 3);
    EXPECT_TRUE(inkedRow(28, size.cy, size.cx));
    SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    DeleteObject(underlined);
}

TEST_F(GdiTest, BitmapsFromResourcesAndBlits) {
    HBITMAP banner = LoadBitmapW(module_, MAKEINTRESOURCEW(IDB_BANNER));
    ASSERT_NE(banner, 0u);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(banner, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 24);
    EXPECT_EQ(bm.bmHeight, 6);
    EXPECT_EQ(bm.bmBitsPixel, 8);

    HDC memory = CreateCompatibleDC(dc_);
    HGDIOBJ old = SelectObject(memory, banner);
    EXPECT_NE(old, banner);
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0, 255, 0));  // the top row, bottom-up in the file
    ASSERT_TRUE(BitBlt(dc_, 10, 10, 24, 6, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(dc_, 10, 10), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc_, 11, 13), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc_, 33, 15), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc_, 34, 15), RGB(255, 255, 255));
    ASSERT_TRUE(StretchBlt(dc_, 40, 10, 48, 12, memory, 0, 0, 24, 6, SRCCOPY));
    EXPECT_EQ(GetPixel(dc_, 40 + 47, 10 + 11), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc_, 40 + 23, 10 + 2), RGB(255, 0, 0));
    EXPECT_FALSE(BitBlt(dc_, 0, 0, 4, 4, memory, 0, 0, 0x00EE0086));  // SRCPAINT: not drawn

    // The brand image's way: black is transparent, the source stretched to the destination.
    HBITMAP glyph = LoadBitmapA(module_, MAKEINTRESOURCEA(IDB_GLYPH));
    ASSERT_NE(glyph, 0u);
    SelectObject(memory, glyph);
    RECT blue{0, 30, 20, 50};
    FillRect(dc_, &blue, static_cast<HBRUSH>(CreateSolidBrush(RGB(0, 0, 255))));
    ASSERT_TRUE(TransparentImage(dc_, 0, 30, 8, 8, memory, 0, 0, 4, 4, RGB(0, 0, 0)));
    EXPECT_EQ(GetPixel(dc_, 0, 30), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc_, 7, 37), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc_, 3, 33), RGB(255, 255, 0));
    ASSERT_TRUE(TransparentImage(dc_, 20, 30, 4, 4, glyph, 0, 0, 4, 4, RGB(0, 0, 0)));
    EXPECT_EQ(GetPixel(dc_, 20, 30), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc_, 21, 31), RGB(255, 255, 0));
    ASSERT_TRUE(TransparentBlt(dc_, 10, 30, 4, 4, memory, 0, 0, 4, 4, RGB(255, 255, 0)));
    EXPECT_EQ(GetPixel(dc_, 10, 30), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc_, 11, 31), RGB(0, 0, 255));

    SelectObject(memory, old);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(banner));
    EXPECT_TRUE(DeleteObject(glyph));
    EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(999)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

// Palettes change hands but never a colour: the DC starts with the stock palette, gets it back
// from SelectPalette, and a drawing looks the same with any palette selected. The background
// colour reads back as it was set.
TEST_F(GdiTest, PalettesAndTheBackgroundColour) {
    struct {
        WORD version;
        WORD entries;
        PALETTEENTRY colours[2];
    } logical{0x300, 2, {{255, 0, 0, 0}, {0, 0, 255, PC_NOCOLLAPSE}}};
    HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical));
    ASSERT_NE(palette, 0u);
    logical.version = 0x200;
    EXPECT_EQ(CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical)), 0u);
    logical.version = 0x300;
    logical.entries = 0;
    EXPECT_EQ(CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical)), 0u);

    HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    ASSERT_NE(stock, 0u);
    EXPECT_EQ(SelectPalette(dc_, palette, FALSE), stock);
    EXPECT_EQ(RealizePalette(dc_), 0u);
    EXPECT_EQ(RealizePalette(0x7FFFFFFF), GDI_ERROR);
    // A palette is no brush, and a brush no palette.
    EXPECT_EQ(SelectObject(dc_, palette), 0u);
    EXPECT_EQ(SelectPalette(dc_, static_cast<HPALETTE>(GetStockObject(BLACK_BRUSH)), FALSE), 0u);
    RECT spot{5, 5, 8, 8};
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(dc_, &spot, green);
    EXPECT_EQ(GetPixel(dc_, 6, 6), RGB(0, 200, 0));
    EXPECT_EQ(SelectPalette(dc_, stock, FALSE), palette);
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_TRUE(DeleteObject(green));

    EXPECT_EQ(GetBkColor(dc_), RGB(255, 255, 255));
    SetBkColor(dc_, RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(dc_), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(0x7FFFFFFF), CLR_INVALID);
}

TEST_F(GdiTest, IconsDrawWithTheirMask) {
    HICON icon = LoadIconW(module_, MAKEINTRESOURCEW(IDI_CORNER));
    ASSERT_NE(icon, 0u);
    ASSERT_TRUE(DrawIcon(dc_, 50, 20, icon));
    EXPECT_EQ(GetPixel(dc_, 52, 22), RGB(255, 255, 255));  // the transparent corner
    EXPECT_EQ(GetPixel(dc_, 50 + 12, 20 + 12), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc_, 50 + 12, 20 + 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc_, 50 + 16, 20 + 12), RGB(255, 255, 255));  // 16 x 16
    EXPECT_TRUE(DestroyIcon(icon));
    HICON again = LoadIconA(module_, MAKEINTRESOURCEA(IDI_CORNER));
    EXPECT_NE(again, 0u);
    EXPECT_TRUE(DestroyIcon(again));
    EXPECT_EQ(LoadIconW(module_, MAKEINTRESOURCEW(998)), 0u);
}

// A picture of a dialog from outside the process: not blank, the dialog's window's size.
TEST_F(GdiTest, ShotOfADialogIsNotBlank) {
    HWND d = CreateDialogParamW(module_, MAKEINTRESOURCEW(IDD_FORM), 0, nullptr, 0);
    ASSERT_NE(d, 0u);
    ShowWindow(d, SW_SHOW);
    testing_support::DispatchPending();
    std::string png = (Device() / "form.png").string();
    // The display shows the dialog once its server has drawn what the dialog painted: shots are
    // taken until one shows more than the face, for a few seconds at most.
    testing_support::ProcessResult r;
    int w = 0, h = 0, colours = 0;
    testing_support::WaitFor([&] {
        testing_support::DispatchPending();
        r = RunProcess({(BinDir() / "hostctl").string(), "shot", "Form", png});
        colours = 0;
        return r.exitCode == 0 &&
               sscanf(r.out.c_str() + png.size(), ": %d x %d, %d colours", &w, &h, &colours) == 3 &&
               colours > 3;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(sscanf(r.out.c_str() + png.size(), ": %d x %d, %d colours", &w, &h, &colours), 3)
        << r.out;
    // The display shows the dialog with its caption.
    RECT window;
    GetWindowRect(d, &window);
    EXPECT_EQ(w, window.right - window.left);
    EXPECT_EQ(h, window.bottom - window.top);
    EXPECT_GT(colours, 3);  // face, white fields, black text, edges
    std::ifstream in(png, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    auto missing = RunProcess({(BinDir() / "hostctl").string(), "shot", "NoSuchWindow", png});
    EXPECT_EQ(missing.exitCode, 2);
    DestroyWindow(d);
}

}  // namespace
