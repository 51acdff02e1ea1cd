// Double clicks from the display's own pointer (xdotool): two quick presses in one place make a
// double click for a class that asks for them, and controls that have no use for them take
// each press. The list view's own notices are tested in comctl/.
#include <vector>

#include "host/win32.h"
#include "pointer_fixture.h"

namespace {

class DoubleClickTest : public PointerTest {};

TEST_F(DoubleClickTest, PairsOfPressesFromTheDisplay) {
    HWND doubles = Window(u"Doubles", CS_DBLCLKS, 0);
    HWND singles = Window(u"Singles", 0, 100);
    ASSERT_NE(doubles, 0u);
    ASSERT_NE(singles, 0u);
    // Two quick presses on each window, then two quick ones far apart, then a right pair.
    Drive(At(20, 20) + Twice("1") + At(120, 20) + Twice("1") + At(20, 20) + Once("1") + At(40, 40) +
              Once("1") + Twice("3"),
          16);
    const std::vector<Seen> expected = {
        {doubles, WM_LBUTTONDOWN}, {doubles, WM_LBUTTONUP},   {doubles, WM_LBUTTONDBLCLK},
        {doubles, WM_LBUTTONUP},   {singles, WM_LBUTTONDOWN}, {singles, WM_LBUTTONUP},
        {singles, WM_LBUTTONDOWN}, {singles, WM_LBUTTONUP},   {doubles, WM_LBUTTONDOWN},
        {doubles, WM_LBUTTONUP},   {doubles, WM_LBUTTONDOWN}, {doubles, WM_LBUTTONUP},
        {doubles, WM_RBUTTONDOWN}, {doubles, WM_RBUTTONUP},   {doubles, WM_RBUTTONDBLCLK},
        {doubles, WM_RBUTTONUP}};
    EXPECT_EQ(g_seen, expected);
    EXPECT_EQ(GetDoubleClickTime(), 500u);
    DestroyWindow(doubles);
    DestroyWindow(singles);
}

}  // namespace

// Controls that have no use for double clicks take a quick second press as a press: a button
// is clicked twice, an arrow steps twice.
TEST_F(DoubleClickTest, QuickPressesOnControlsCountTwiceFromTheDisplay) {
    HWND parent = Window(u"ControlParent", 0, 0);
    ASSERT_NE(parent, 0u);
    ASSERT_NE(CreateWindowExW(0, u"Button", u"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 30,
                              30, parent, 1, 0, nullptr),
              0u);
    ASSERT_NE(CreateWindowExW(0, UPDOWN_CLASSW, u"", WS_CHILD | WS_VISIBLE, 40, 0, 16, 30, parent,
                              2, 0, nullptr),
              0u);
    Drive(At(15, 15) + Twice("1") + At(47, 7) + Twice("1"), 4);
    const std::vector<Seen> expected = {{parent, BN_CLICKED},
                                        {parent, BN_CLICKED},
                                        {parent, static_cast<UINT>(UDN_DELTAPOS)},
                                        {parent, static_cast<UINT>(UDN_DELTAPOS)}};
    EXPECT_EQ(g_seen, expected);
    DestroyWindow(parent);
}
