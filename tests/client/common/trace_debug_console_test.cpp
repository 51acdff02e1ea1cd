/*
 * Drives the debug console senders against a window of class "dbgcons" that the test creates
 * itself. Text arrives as WM_COPYDATA and plain messages arrive under a registered message number;
 * ConsoleProc records both in g_received, which the test then compares in order of arrival. The
 * calls made before the window exists must come first, because the senders keep the window once
 * they have found it.
 */
#include <cstdlib>
#include <string>
#include <vector>
#include "host/false_reports.h"

#include "DebugConsole.h"
#include "host/win32.h"
#include "support/device_fixture.h"

namespace {

using testing_support::DeviceTest;

struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    ULONG_PTR level;
    DWORD bytes;
    std::u16string text;
};
std::vector<Received> g_received;

LRESULT CALLBACK ConsoleProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        // The text travels with its terminator, which is the last character counted.
        const auto* text = static_cast<const char16_t*>(data->lpData);
        // The text is copied here because the memory behind WM_COPYDATA is only valid while the
        // message is being handled.
        g_received.push_back(
            {msg, wp, 0, data->dwData, data->cbData, std::u16string(text, data->cbData / 2)});
        return TRUE;
    }
    // Numbers from RegisterWindowMessage start at 0xC000. The answer 77 lets the test see that
    // DbgConsSendMessage hands back the window's own result.
    if (msg >= 0xC000) {
        g_received.push_back({msg, wp, lp, 0, 0, {}});
        return 77;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class DebugConsoleTest : public DeviceTest {
protected:
    void SetUp() override {
        // The skip comes before the device is set up, since a window cannot be created without a
        // display.
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        DeviceTest::SetUp();
    }
};

// One test: the console's handle, once found, is kept for the life of the process.
TEST_F(DebugConsoleTest, SendsOnlyOnceTheConsoleExists) {
    g_received.clear();
    EXPECT_EQ(DbgConsSendMessage(1, 2), 0);
    DbgConsSendText(u"nobody listens", 3);

    WNDCLASSW wc{};
    wc.lpfnWndProc = ConsoleProc;
    wc.lpszClassName = u"dbgcons";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND console =
        CreateWindowExW(0, u"dbgcons", u"dbgcons", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(console, 0u);

    DbgConsSendText(u"hello", 4);
    EXPECT_EQ(DbgConsSendMessage(0x12345, 0xCAFE), 77);
    std::u16string longText(300, u'x');
    DbgConsFormatText(u"%s!", longText.c_str());
    DbgConsFormatText(u"n=%d", 5);

    // The two calls made before the window existed left nothing behind, so just the four later
    // ones are counted.
    ASSERT_EQ(g_received.size(), 4u);
    EXPECT_EQ(g_received[0].msg, static_cast<UINT>(WM_COPYDATA));
    EXPECT_EQ(g_received[0].wParam, 0u);
    EXPECT_EQ(g_received[0].level, 4u);
    // Five characters and the terminator make 6 units of 2 bytes, 12 in all.
    EXPECT_EQ(g_received[0].bytes, 12u);
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    EXPECT_EQ(g_received[0].text, std::u16string(u"hello") + u'\0');
    HOST_STRING_COPY_FALSE_REPORTS_END

    EXPECT_EQ(g_received[1].msg, RegisterWindowMessageW(u"WM_HV_LOGAPI"));
    // Only the low 16 bits of the first argument arrive: 0x12345 becomes 0x2345.
    EXPECT_EQ(g_received[1].wParam, 0x2345u);
    EXPECT_EQ(g_received[1].lParam, 0xCAFE);

    // Formatted text goes out at level 1 and is cut at 255 characters, so the 300 x's lose their
    // tail and the "!".
    EXPECT_EQ(g_received[2].level, 1u);
    EXPECT_EQ(g_received[2].text, std::u16string(255, u'x') + u'\0');
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    EXPECT_EQ(g_received[3].text, std::u16string(u"n=5") + u'\0');
    HOST_STRING_COPY_FALSE_REPORTS_END

    DestroyWindow(console);
    UnregisterClassW(u"dbgcons", 0);
}

}  // namespace
