// The failures a test can ask of SetTimer and RegisterWindowMessage through the device registry,
// and that without the request both succeed.
#include <string>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/registry.h"
#include "support/top_window.h"

namespace {

// Requests are values under Host\Failures in HKEY_LOCAL_MACHINE: the value's name is the call and
// its text is the list of timer ids or message names that shall fail. Each test takes its request
// away again and checks that the call then works as before.
class FailureHookTest : public testing_support::DeviceTest {
protected:
    // Sets (or with null removes) the value naming what shall fail.
    static void AskFailure(const char16_t* call, const char16_t* list) {
        // Null deletes the value instead of writing an empty list.
        if (list == nullptr)
            testing_support::registry::DeleteValue(u"Host\\Failures", call, HKEY_LOCAL_MACHINE);
        else
            testing_support::registry::SetString(u"Host\\Failures", call, list, HKEY_LOCAL_MACHINE);
    }
};

TEST_F(FailureHookTest, SetTimerFailsForTheTimersNamed) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    HWND hwnd = testing_support::MakeWindow(u"Timed", DefWindowProcW, u"", 0, 10, 10);
    ASSERT_NE(hwnd, 0u);
    // Without a request this id works; the same id is refused further down although its timer is
    // already running.
    EXPECT_EQ(SetTimer(hwnd, 1010, 250, nullptr), 1010u);
    UINT_PTR threadTimer = SetTimer(0, 0, 250, nullptr);
    EXPECT_NE(threadTimer, 0u);
    EXPECT_TRUE(KillTimer(0, threadTimer));

    // Ids are compared as whole numbers and a blank after the comma does no harm: 1010 and 1012
    // fail, while 101, the beginning of 1010, still succeeds.
    AskFailure(u"SetTimer", u"1012, 1010");
    struct Case {
        HWND window;
        UINT_PTR id;
        bool fails;
    } cases[] = {{hwnd, 1010, true}, {hwnd, 1012, true}, {hwnd, 1000, false}, {hwnd, 101, false}};
    for (const Case& c : cases) {
        // Cleared first, so the error read after a refusal comes from this call and not from an
        // earlier one.
        SetLastError(0);
        UINT_PTR got = SetTimer(c.window, c.id, 500, nullptr);
        EXPECT_EQ(got, c.fails ? 0u : c.id) << c.id;
        if (c.fails) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
        }
    }
    // The star refuses each timer, also a thread timer, whose id is not known beforehand.
    AskFailure(u"SetTimer", u"*");
    EXPECT_EQ(SetTimer(hwnd, 1003, 50, nullptr), 0u);
    EXPECT_EQ(SetTimer(0, 0, 50, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));

    AskFailure(u"SetTimer", nullptr);
    EXPECT_EQ(SetTimer(hwnd, 1012, 6000, nullptr), 1012u);
    DestroyWindow(hwnd);
}

TEST_F(FailureHookTest, RegisterWindowMessageFailsForTheNamesNamed) {
    // Kept for the last check: refusals in between must not change the number of a registered
    // name.
    const UINT ras = RegisterWindowMessageW(u"RasDialEvent");
    EXPECT_GE(ras, 0xC000u);
    // Names match without regard to case, in the A form as well as the W form.
    AskFailure(u"RegisterWindowMessage", u"WM_SETTINGS,rasdialevent");
    SetLastError(0);
    EXPECT_EQ(RegisterWindowMessageA("RasDialEvent"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(RegisterWindowMessageW(u"WM_SETTINGS"), 0u);
    EXPECT_GE(RegisterWindowMessageW(u"WM_LOGIN"), 0xC000u);
    // Blanks around the star are ignored.
    AskFailure(u"RegisterWindowMessage", u" * ");
    EXPECT_EQ(RegisterWindowMessageW(u"WM_LOGIN"), 0u);

    // Without the request the same number as before.
    AskFailure(u"RegisterWindowMessage", nullptr);
    EXPECT_EQ(RegisterWindowMessageW(u"RasDialEvent"), ras);
}

}  // namespace
