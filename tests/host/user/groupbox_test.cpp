// A group box on the display: made before the controls it frames, its window lies above theirs,
// yet what the display shows is its frame lines and caption with the framed field and button
// inside, also once the box has grown; the caption breaks the frame's top line.
#include <string>
#include <vector>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "host/win32.h"
#include "support/shown_window.h"
#include "support/wait.h"

namespace {

using testing_support::PumpUntil;

using Shown = testing_support::ShownWindow;

RECT ScreenRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

class GroupBoxTest : public DlgTestModuleTest {};

TEST_F(GroupBoxTest, FramedControlsShowThroughFromTheDisplay) {
    HWND d = CreateDialogParamW(module_, MAKEINTRESOURCEW(IDD_FRAMED), 0, nullptr, 0);
    ASSERT_NE(d, 0u);
    SetWindowPos(d, HWND_TOPMOST, 120, 100, 0, 0, SWP_NOSIZE);
    HWND box = GetDlgItem(d, IDC_FRAME), field = GetDlgItem(d, IDC_FRAMED_EDIT);
    HWND button = GetDlgItem(d, IDC_FRAMED_BUTTON);
    // The box is above what it frames, as the dialog made it.
    ASSERT_EQ(GetWindow(d, GW_CHILD), box);
    SetWindowTextW(field, u"WWWWWW");
    ShowWindow(d, SW_SHOW);

    const COLORREF white = GetSysColor(COLOR_WINDOW), face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    Shown shown;
    shown.window = d;
    // The field inside its sunken edge, the box's top line right of its caption, the caption's
    // band, and the box's left line below the top line.
    auto inside = [](RECT r) { return RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}; };
    auto look = [&](int& fieldWhite, int& fieldText, int& topLine, int& caption, int& leftLine,
                    int& buttonFace) {
        const RECT b = ScreenRect(box), f = inside(ScreenRect(field));
        fieldWhite = shown.Count(f, white);
        fieldText = shown.Count(f, white, true);  // the text's pixels, smoothed
        topLine = shown.Count({b.right - 30, b.top + 6, b.right - 4, b.top + 7}, shadow);
        caption = shown.Count({b.left + 8, b.top, b.left + 40, b.top + 6}, face, true);
        leftLine = shown.Count({b.left, b.top + 10, b.left + 1, b.bottom - 4}, shadow);
        buttonFace = shown.Count(inside(ScreenRect(button)), face, true);
    };
    int fieldWhite = 0, fieldText = 0, topLine = 0, caption = 0, leftLine = 0, buttonFace = 0;
    const RECT f = inside(ScreenRect(field));
    const int fieldArea = (f.right - f.left) * (f.bottom - f.top);
    auto ready = [&] {
        if (!shown.Read()) return false;
        look(fieldWhite, fieldText, topLine, caption, leftLine, buttonFace);
        const RECT b = ScreenRect(box);
        return fieldWhite > fieldArea / 2 && fieldText > 20 && topLine == 26 && caption > 10 &&
               leftLine == b.bottom - 4 - (b.top + 10) && buttonFace > 10;
    };
    EXPECT_TRUE(PumpUntil(ready)) << "field white " << fieldWhite << " of " << fieldArea
                                  << ", field text " << fieldText << ", top line " << topLine
                                  << ", caption " << caption << ", left line " << leftLine
                                  << ", button's label " << buttonFace;

    // Grown by 30 pixels down: the left line goes on to its new bottom, and the field still
    // shows through.
    RECT grown = ScreenRect(box);
    POINT at{grown.left, grown.top};
    ScreenToClient(d, &at);
    ASSERT_TRUE(SetWindowPos(box, 0, at.x, at.y, grown.right - grown.left,
                             grown.bottom - grown.top + 30, SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(GetWindow(d, GW_CHILD), box);
    EXPECT_TRUE(PumpUntil(ready)) << "field white " << fieldWhite << ", left line " << leftLine;
    DestroyWindow(d);
}

// The frame's top line stops short of the caption and goes on after it: on the line's row,
// beside and under the caption's text, the background shows, not the line.
TEST_F(GroupBoxTest, CaptionBreaksTheTopLineFromTheDisplay) {
    HWND d = CreateDialogParamW(module_, MAKEINTRESOURCEW(IDD_FRAMED), 0, nullptr, 0);
    ASSERT_NE(d, 0u);
    SetWindowPos(d, HWND_TOPMOST, 120, 100, 0, 0, SWP_NOSIZE);
    HWND box = GetDlgItem(d, IDC_FRAME);
    ShowWindow(d, SW_SHOW);
    // The caption's width in the box's font.
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
    SIZE caption{};
    GetTextExtentPoint32W(dc, u"Address", 7, &caption);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    ASSERT_GT(caption.cx, 20);

    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW);
    Shown shown;
    shown.window = d;
    int gap = 0, under = 0, after = 0;
    auto ready = [&] {
        if (!shown.Read()) return false;
        const RECT b = ScreenRect(box);
        // The line's two rows at 6 and 7 below the box's top, the upper one grey (the text's
        // black would hide the lower one); the caption's text from 8 in.
        const int line = b.top + 6, text = b.left + 8;
        gap = shown.Count({text - 2, line, text, line + 2}, face);
        under = shown.Count({text, line, text + caption.cx, line + 1}, shadow);
        after = shown.Count({text + caption.cx + 6, line, b.right - 4, line + 1}, shadow);
        return gap == 4 && under < caption.cx / 4 && after == b.right - 4 - (text + caption.cx + 6);
    };
    EXPECT_TRUE(PumpUntil(ready)) << "background in the gap " << gap << " of 4, line under the "
                                  << "caption " << under << " of " << caption.cx
                                  << ", line after it " << after;
    DestroyWindow(d);
}

}  // namespace
