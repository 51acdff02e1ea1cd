// Double clicks from the display's own pointer (xdotool): two quick presses in one place make a
// double click for a class that asks for them, a list view tells its parent, and controls that
// have no use for them take each press.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::RunProcess;

struct Seen {
    HWND hwnd;
    UINT msg;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;

LRESULT CALLBACK RecordProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg >= WM_LBUTTONDOWN && msg <= WM_RBUTTONDBLCLK) g_seen.push_back({hwnd, msg});
    if (msg == WM_NOTIFY) {
        UINT code = reinterpret_cast<const NMHDR*>(lp)->code;
        if (code == static_cast<UINT>(NM_DBLCLK) || code == static_cast<UINT>(NM_CLICK) ||
            code == static_cast<UINT>(UDN_DELTAPOS))
            g_seen.push_back({hwnd, code});
    }
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) g_seen.push_back({hwnd, BN_CLICKED});
    return DefWindowProcW(hwnd, msg, wp, lp);
}

constexpr int kLeft = 840, kTop = 60;

// xdotool's words: to a point kLeft + x, kTop + y of the screen; one press of a button; two
// quick ones.
std::vector<std::string> At(int x, int y) {
    return {"mousemove", std::to_string(kLeft + x), std::to_string(kTop + y)};
}
std::vector<std::string> Once(const char* button) {
    return {"click", button};
}
std::vector<std::string> Twice(const char* button) {
    return {"click", "--repeat", "2", "--delay", "60", button};
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class DoubleClickTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        DeviceTest::SetUp();
        g_seen.clear();
    }
    // A top-level window at kLeft + x, kTop: away from the corner where other tests' windows
    // appear on the shared display, which would take the presses.
    static HWND Window(const char16_t* cls, UINT style, int x) {
        WNDCLASSW wc{};
        wc.style = style;
        wc.lpfnWndProc = RecordProc;
        wc.lpszClassName = cls;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&wc);
        HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, cls, u"", WS_POPUP | WS_VISIBLE, kLeft + x, kTop,
                                    60, 60, 0, 0, 0, nullptr);
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return hwnd;
    }
    // Runs xdotool with these words while serving this thread's messages, until count
    // messages are seen (at most some seconds of real time).
    static void Drive(std::vector<std::string> words, size_t count) {
        words.insert(words.begin(), "xdotool");
        std::thread driver([words] { RunProcess(words); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_seen.size() < count && std::chrono::steady_clock::now() < deadline) {
            MSG m;
            while (PeekMessageW(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        driver.join();
    }
};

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

TEST_F(DoubleClickTest, ListViewTellsItsParentFromTheDisplay) {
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
