// A check box's label on the display: on one line, or with BS_MULTILINE wrapped between words
// within the box's width when it does not fit on one.
#include "host/win32.h"
#include "pointer_fixture.h"
#include "support/shown_window.h"
#include "support/wait.h"

namespace {

class ButtonLabelTest : public PointerTest {};

TEST_F(ButtonLabelTest, MultilineLabelWrapsFromTheDisplay) {
    HDC screen = GetDC(0);
    TEXTMETRICW tm{};
    GetTextMetricsW(screen, &tm);
    ReleaseDC(0, screen);
    const int line = tm.tmHeight;
    const struct {
        DWORD style;
        bool wraps;
    } cases[] = {{0, false}, {BS_MULTILINE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wraps ? "BS_MULTILINE" : "one line");
        HWND parent = Window(u"LabelParent", 0, 0);
        ASSERT_NE(parent, 0u);
        SetWindowPos(parent, HWND_TOPMOST, 0, 0, 120, 3 * line, SWP_NOMOVE);
        HWND box = CreateWindowExW(0, u"Button", u"Enable Hardware Lock",
                                   WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | c.style, 0, 0, 90,
                                   3 * line, parent, 5, 0, nullptr);
        ASSERT_NE(box, 0u);
        // The rows of the label (right of the box) that hold any of its text's pixels: any but
        // the background's, which the box's last pixel shows.
        testing_support::ShownWindow shown;
        shown.window = box;
        int rows = 0;
        ASSERT_TRUE(testing_support::PumpUntil([&] {
            if (!shown.Read()) return false;
            rows = 0;
            const RECT& o = shown.origin;
            const COLORREF back = shown.pixels[static_cast<size_t>(shown.w) * shown.h - 1];
            for (int y = o.top; y < o.bottom; ++y)
                rows += shown.Count({o.left + 18, y, o.right, y + 1}, back, true) > 0;
            return rows > 0;
        }));
        if (c.wraps)
            EXPECT_GT(rows, line) << "the label's text takes " << rows << " rows";
        else
            EXPECT_LE(rows, line) << "the label's text takes " << rows << " rows";
        DestroyWindow(parent);
    }
}

}  // namespace
