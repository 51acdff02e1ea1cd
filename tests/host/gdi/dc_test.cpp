// Drawing into a window's picture: pens, brushes, pixels and text, read back by GetPixel.
#include <string>

#include "canvas_fixture.h"
#include "host/win32.h"
#include "support/pixels.h"

namespace {

using DcTest = CanvasTest;

TEST_F(DcTest, RectangleIsOutlinedWithThePenAndFilledWithTheBrush) {
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    HGDIOBJ oldPen = SelectObject(dc_, red);
    HGDIOBJ oldBrush = SelectObject(dc_, green);
    ASSERT_TRUE(Rectangle(dc_, 10, 10, 20, 20));
    EXPECT_EQ(GetPixel(dc_, 10, 10), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc_, 19, 15), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc_, 15, 15), RGB(0, 160, 0));
    EXPECT_EQ(GetPixel(dc_, 20, 20), RGB(255, 255, 255));  // right and bottom are outside
    // A null pen draws no outline; the system colour brush fills with the system colour.
    SelectObject(dc_, GetStockObject(NULL_PEN));
    SelectObject(dc_, GetSysColorBrush(COLOR_WINDOWTEXT));
    ASSERT_TRUE(Rectangle(dc_, 30, 10, 40, 20));
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_EQ(GetPixel(dc_, 30, 10), text);
    EXPECT_EQ(GetPixel(dc_, 35, 15), text);
    EXPECT_EQ(SelectObject(dc_, oldPen), GetStockObject(NULL_PEN));
    SelectObject(dc_, oldBrush);
    DeleteObject(red);
    DeleteObject(green);
}

TEST_F(DcTest, SetPixelWritesOneInsideThePictureOnly) {
    EXPECT_EQ(SetPixel(dc_, 3, 4, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc_, 3, 4), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc_, 4, 4), RGB(255, 255, 255));
    EXPECT_EQ(SetPixel(dc_, 500, 4, RGB(1, 2, 3)), CLR_INVALID);
}

// Opaque text paints its box in the background colour and its glyphs in the text colour; the A
// forms draw the 1252 text as the W forms draw its UTF-16.
TEST_F(DcTest, TextIsDrawnInItsColoursAndTheAFormsMeasureAsTheWForms) {
    EXPECT_EQ(SetTextColor(dc_, RGB(0, 0, 255)), RGB(0, 0, 0));
    EXPECT_EQ(SetBkColor(dc_, RGB(200, 200, 0)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkMode(dc_, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc_, OPAQUE), TRANSPARENT);
    ASSERT_TRUE(TextOutA(dc_, 0, 40, "\x80", 1));
    EXPECT_EQ(GetPixel(dc_, 0, 40), RGB(200, 200, 0));
    // Glyph edges are smoothed: the ink is a pixel with more blue than red.
    const int ink = testing_support::CountPixels(
        dc_, RECT{0, 40, 20, 60}, [](COLORREF p) { return GetBValue(p) > GetRValue(p); });
    EXPECT_GT(ink, 0) << "no pixel of the text colour";
    EXPECT_TRUE(TextOutW(dc_, 60, 40, u"\u20AC", 1));
    EXPECT_FALSE(TextOutA(dc_, 0, 0, "x", -1));

    RECT a{0, 0, 0, 0}, w{0, 0, 0, 0};
    int ha = DrawTextA(dc_, "\x80\x99 x", -1, &a, DT_CALCRECT | DT_SINGLELINE);
    int hw = DrawTextW(dc_, u"\u20AC\u2122 x", -1, &w, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(ha, 0);
    EXPECT_EQ(ha, hw);
    EXPECT_EQ(a.right, w.right);
    EXPECT_GT(a.right, 0);
}

}  // namespace
