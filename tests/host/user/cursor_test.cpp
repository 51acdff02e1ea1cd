// The cursor a program chooses is recorded for the program and for tests.
#include "host/win32.h"
#include "support/device_fixture.h"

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

}  // namespace
