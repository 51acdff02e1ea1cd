// A group box on the display: made before the controls it frames, its window lies above theirs,
// yet what the display shows is its frame lines and caption with the framed field and button
// inside, also once the box has grown.
#include <string>
#include <vector>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "host/win32.h"
#include "support/wait.h"

namespace {

using testing_support::PumpUntil;

// What the display shows of a window, read again on each call, with its counts per area.
struct Shown {
    HWND window = 0;
    RECT origin{};  // the window's rectangle on the screen, which the picture starts at
    std::vector<COLORREF> pixels;
    int w = 0, h = 0;

    bool Read() {
        GetWindowRect(window, &origin);
        pixels.assign(
            static_cast<size_t>(origin.right - origin.left) * (origin.bottom - origin.top), 0);
        return host::WindowPixelsOnDisplay(window, pixels.data(), static_cast<int>(pixels.size()),
                                           &w, &h) &&
               static_cast<size_t>(w) * h <= pixels.size();
    }
    // How many pixels of `screen` (screen coordinates) have the colour, or, with `other`, any
    // colour but it.
    int Count(const RECT& screen, COLORREF colour, bool other = false) const {
        int n = 0;
        for (int y = screen.top - origin.top; y < screen.bottom - origin.top; ++y)
            for (int x = screen.left - origin.left; x < screen.right - origin.left; ++x)
                if (x >= 0 && y >= 0 && x < w && y < h)
                    n += (pixels[static_cast<size_t>(y) * w + x] == colour) != other;
        return n;
    }
};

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

}  // namespace
