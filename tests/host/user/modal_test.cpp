// Message boxes as a person meets them on the display: the letters of their buttons answer
// them, a task-modal box keeps every window of its thread from the mouse while it is up, and a
// box stays the active window when its owner tries to take the front back.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/top_window.h"
#include "support/wait.h"

namespace {

using testing_support::RunProcess;
using testing_support::WaitFor;

std::string Num(long value) {
    return std::to_string(value);
}

// A window that counts the presses of the left button it takes; WM_APP (posted to itself when
// it loses the front) takes the front back, as the installer's licence does.
std::atomic<int> g_presses{0};
std::atomic<bool> g_tookTheFront{false};
std::vector<COLORREF>* g_captions = nullptr;

class ModalTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        DeviceTest::SetUp();
        // Every box stays up until the display answers it: the virtual clock never reaches the
        // scripted time unless a box was left unanswered (ShowAndAnswer). A line for each box.
        host::UseVirtualClock(1000);
        std::string lines;
        for (int i = 0; i < 8; ++i) lines += "AFTER 600000 ABORT\n";
        SetAnswers(lines);
        g_presses = 0;
        g_tookTheFront = false;
    }
    void TearDown() override {
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
        DeviceTest::TearDown();
    }
    // A window of the class `cls` (whose procedure is the first one given for it).
    HWND Make(const char16_t* cls, WNDPROC proc, const char16_t* title, DWORD style, int x, int y) {
        HWND hwnd = testing_support::MakeWindow(cls, proc, title, style, 200, 120,
                                                static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        if (hwnd == 0) return 0;
        made_.push_back(hwnd);
        MoveWindow(hwnd, x, y, 200, 120, TRUE);
        return hwnd;
    }
    // Shows the box (the caption "Box"), and once it is on the display runs `display` with it,
    // from another thread; a box still up ten seconds after that is ended by the scripted time,
    // with the scripted answer (IDABORT, which no case expects). The box's answer.
    int ShowAndAnswer(HWND owner, UINT type, std::function<void(HWND)> display) {
        std::atomic<bool> answered{false};
        std::thread driver([&] {
            HWND box = 0;
            // Up, and the window that has the display's keys.
            if (WaitFor([&] { return (box = FindWindowW(nullptr, u"Box")) != 0; }) &&
                WaitFor([&] { return testing_support::HasTheDisplaysKeys(box); }))
                display(box);
            if (!WaitFor([&] { return answered.load(); }, 10000)) host::AdvanceClock(600000);
        });
        const int answer = MessageBoxW(owner, u"Text of the box", u"Box", type);
        answered = true;
        driver.join();
        return answer;
    }
    static LRESULT CALLBACK PressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_LBUTTONDOWN) ++g_presses;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    std::vector<HWND> made_;
};

// Keys of the display's keyboard, for the window that has them.
void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> command{"xdotool", "key"};
    command.insert(command.end(), keys.begin(), keys.end());
    auto run = RunProcess(command);
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// Each button answers the key of its underlined letter, and a letter of no button does nothing.
TEST_F(ModalTest, ButtonsAnswerTheirLettersFromTheDisplay) {
    struct Case {
        UINT type;
        std::vector<std::string> keys;
        int answer;
    } cases[] = {
        {MB_YESNO, {"x", "n"}, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, {"Y"}, IDYES},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {"y"}, IDYES},
        {MB_ABORTRETRYIGNORE, {"o", "i"}, IDIGNORE},
        {MB_RETRYCANCEL, {"r"}, IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.back());
        EXPECT_EQ(ShowAndAnswer(0, c.type, [&](HWND) { Keys(c.keys); }), c.answer);
    }
}

// A task-modal box without owner disables the thread's top-level windows while it is up: a
// click on one of them is not taken before the box is answered; afterwards they are enabled
// again, but for the one that was disabled before, and the one that was active is again. A box
// without owner and without the style leaves them as they are.
TEST_F(ModalTest, TaskModalBoxKeepsTheThreadsWindowsFromTheMouseFromTheDisplay) {
    const DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    HWND sheet = Make(u"Pressed", PressProc, u"Sheet", style, 20, 20);
    HWND disabled = Make(u"Pressed", PressProc, u"Disabled", style | WS_DISABLED, 20, 200);
    ASSERT_NE(sheet, 0u);
    ASSERT_NE(disabled, 0u);
    struct Case {
        UINT type;
        int presses;
    } cases[] = {{MB_OK | MB_TASKMODAL, 0}, {MB_OK, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        g_presses = 0;
        ASSERT_TRUE(SetForegroundWindow(sheet));
        bool enabledMeanwhile = true;
        const int answer = ShowAndAnswer(0, c.type, [&](HWND) {
            enabledMeanwhile = IsWindowEnabled(sheet) != FALSE;
            RECT r{};
            ASSERT_TRUE(GetWindowRect(sheet, &r));
            auto click = RunProcess({"xdotool", "mousemove", Num((r.left + r.right) / 2),
                                     Num((r.top + r.bottom) / 2), "click", "1"});
            ASSERT_EQ(click.exitCode, 0) << click.err;
            // The display gives the box the key after the press: it is answered after the
            // press was taken or refused.
            Keys({"Return"});
        });
        EXPECT_EQ(answer, IDOK);
        EXPECT_EQ(g_presses.load(), c.presses);
        EXPECT_EQ(enabledMeanwhile, c.presses == 1);
        EXPECT_TRUE(IsWindowEnabled(sheet));
        EXPECT_FALSE(IsWindowEnabled(disabled));
        EXPECT_EQ(GetForegroundWindow(), sheet);
    }
}

// The caption bar's colour of a window on the display, three quarters across (right of its
// short title).
COLORREF CaptionColour(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<COLORREF> pixels(static_cast<size_t>(w) * h);
    int width = 0, height = 0;
    if (!host::WindowPixelsOnDisplay(hwnd, pixels.data(), static_cast<int>(pixels.size()), &width,
                                     &height) ||
        width != w)
        return CLR_INVALID;
    const int y = GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    return pixels[static_cast<size_t>(y) * width + width * 3 / 4];
}

LRESULT CALLBACK FrontTakerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ACTIVATE && LOWORD(wp) == WA_INACTIVE && !g_tookTheFront)
        PostMessageW(hwnd, WM_APP, 0, 0);
    if (msg == WM_APP) {
        SetForegroundWindow(hwnd);
        // What the display shows once the owner asked for the front: the box's caption, then
        // its own.
        if (HWND box = FindWindowW(nullptr, u"Box"); box != 0 && g_captions != nullptr) {
            g_captions->push_back(CaptionColour(box));
            g_captions->push_back(CaptionColour(hwnd));
        }
        g_tookTheFront = true;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// A box whose owner takes the front back once the box is up keeps its active caption (and
// the keys); the owner's caption stays inactive.
TEST_F(ModalTest, BoxKeepsTheFrontItsOwnerAsksForFromTheDisplay) {
    HWND owner =
        Make(u"FrontTaker", FrontTakerProc, u"Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20);
    ASSERT_NE(owner, 0u);
    std::vector<COLORREF> captions;
    g_captions = &captions;
    const int answer = ShowAndAnswer(owner, MB_OK, [&](HWND) {
        ASSERT_TRUE(WaitFor([] { return g_tookTheFront.load(); }));
        Keys({"Return"});
    });
    g_captions = nullptr;
    EXPECT_EQ(answer, IDOK);
    const COLORREF active = RGB(0, 0, 128), inactive = RGB(128, 128, 128);
    EXPECT_EQ(captions, (std::vector<COLORREF>{active, inactive}));
    // Answered, the box gives the front to its owner.
    EXPECT_EQ(GetForegroundWindow(), owner);
    EXPECT_EQ(CaptionColour(owner), active);
}

}  // namespace
