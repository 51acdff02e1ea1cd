// The list view under the display's own pointer (xdotool): a press and a quick second one
// reach its parent as NM_CLICK and NM_DBLCLK.
#include <vector>

#include "../user/pointer_fixture.h"
#include "host/win32.h"

namespace {

class ListViewTest : public PointerTest {};

TEST_F(ListViewTest, TellsItsParentOfClicksFromTheDisplay) {
    HWND parent = Window(u"ListParent", 0, 0);
    ASSERT_NE(parent, 0u);
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 60,
                                60, parent, 7, 0, nullptr);
    ASSERT_NE(list, 0u);
    Drive(At(30, 30) + Twice("1"), 2);
    const std::vector<Seen> expected = {{parent, static_cast<UINT>(NM_CLICK)},
                                        {parent, static_cast<UINT>(NM_DBLCLK)}};
    EXPECT_EQ(g_seen, expected);
    DestroyWindow(parent);
}

}  // namespace
