// The cursor a program chooses is recorded for the program and for tests; cursors come from the
// system's set or a module's resources, and copies outlive their originals.
#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/top_window.h"

namespace {

TEST(CursorTest, SetCursorRecordsTheChoiceAndGivesThePrevious) {
    HCURSOR wait = LoadCursorW(0, IDC_WAIT);
    ASSERT_NE(wait, 0u);
    HCURSOR before = SetCursor(wait);
    EXPECT_EQ(host::CurrentCursor(), wait);
    EXPECT_EQ(SetCursor(before), wait);
    EXPECT_EQ(host::CurrentCursor(), before);
    EXPECT_EQ(LoadCursorW(0, MAKEINTRESOURCEW(1)), 0u);  // no system cursor of that number
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

using CursorModuleTest = DlgTestModuleTest;

// The module's cursor (16 x 16: its left half red, its right half blue) loads in either form,
// draws its picture, and a copy stays after the original is destroyed; a system cursor copies
// too and is never destroyed.
TEST_F(CursorModuleTest, ResourceCursorsAndCopies) {
    HCURSOR hand = LoadCursorA(module_, MAKEINTRESOURCEA(IDC_HANDCURSOR));
    ASSERT_NE(hand, 0u) << GetLastError();
    EXPECT_NE(LoadCursorW(module_, MAKEINTRESOURCEW(IDC_HANDCURSOR)), 0u);
    SetLastError(0);
    EXPECT_EQ(LoadCursorA(module_, MAKEINTRESOURCEA(107)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // An icon of the module is no cursor.
    EXPECT_EQ(LoadCursorA(module_, MAKEINTRESOURCEA(IDI_CORNER)), 0u);

    HCURSOR copy = CopyCursor(hand);
    ASSERT_NE(copy, 0u);
    EXPECT_NE(copy, hand);
    EXPECT_TRUE(DestroyCursor(hand));
    EXPECT_FALSE(DestroyCursor(hand));
    HWND hwnd = testing_support::MakeWindow(u"CursorCanvas", DefWindowProcW, u"", WS_POPUP, 40, 40);
    ASSERT_NE(hwnd, 0u);
    HDC dc = GetDC(hwnd);
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(DrawIcon(dc, 10, 10, copy));
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 17, 25), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 18, 10), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 25, 25), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 26, 26), RGB(255, 255, 255));
    ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);

    HCURSOR before = SetCursor(copy);
    EXPECT_EQ(host::CurrentCursor(), copy);
    SetCursor(before);
    EXPECT_TRUE(DestroyCursor(copy));

    HCURSOR wait = LoadCursorA(0, MAKEINTRESOURCEA(32514));
    EXPECT_EQ(wait, LoadCursorW(0, IDC_WAIT));
    HCURSOR waitCopy = CopyCursor(wait);
    EXPECT_NE(waitCopy, 0u);
    EXPECT_NE(waitCopy, wait);
    EXPECT_TRUE(DestroyCursor(wait));
    EXPECT_EQ(LoadCursorW(0, IDC_WAIT), wait);
    EXPECT_TRUE(DestroyCursor(waitCopy));
    EXPECT_EQ(CopyCursor(0x1234), 0u);
}

}  // namespace
