// The frame the host draws around captioned top-level windows: the window rectangle is the
// client area and the frame, and every call that measures or maps agrees on it; the caption
// shows the window's text, and its close box and OK button work from the display's own mouse.
#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/frame_parts.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testing_support::FramePart;
using testing_support::FramePartsAlong;
using testing_support::RunProcess;

struct Heard {
    int closes = 0;
    int oks = 0;
    int minimizes = 0;
    int sizeW = -1, sizeH = -1;
    POINT moved{-1, -1};
};
Heard g_heard;

LRESULT CALLBACK FramedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            ++g_heard.closes;
            return 0;  // stays open: the test counts
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK) ++g_heard.oks;
            return 0;
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == SC_MINIMIZE) ++g_heard.minimizes;
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_SIZE:
            g_heard.sizeW = LOWORD(lp);
            g_heard.sizeH = HIWORD(lp);
            return 0;
        case WM_MOVE:
            g_heard.moved = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

class CaptionTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        DeviceTest::SetUp();
        SetAnswers("");
        g_heard = Heard{};
        WNDCLASSW wc{};
        wc.lpfnWndProc = FramedProc;
        wc.lpszClassName = u"Framed";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&wc);
    }
    void TearDown() override {
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
        DeviceTest::TearDown();
    }
    HWND Make(DWORD style, DWORD exStyle, const char16_t* title, int x, int y, int w, int h,
              HWND parent = 0) {
        HWND hwnd =
            CreateWindowExW(exStyle, u"Framed", title, style, x, y, w, h, parent, 0, 0, nullptr);
        if (hwnd != 0) made_.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> made_;
};

using testing_support::PumpUntil;

int HitAt(HWND hwnd, int x, int y) {
    return static_cast<int>(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)));
}

// Each style against the rectangles: the window keeps the size it was given, the client area
// is what the frame leaves, and client points map to the screen through the frame.
TEST_F(CaptionTest, WindowAndClientRectanglesAgreeForEachStyle) {
    const int caption = GetSystemMetrics(SM_CYCAPTION), small = GetSystemMetrics(SM_CYSMCAPTION);
    const int dlgFrame = GetSystemMetrics(SM_CXDLGFRAME), frame = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
    EXPECT_GT(caption, small);
    EXPECT_GT(frame, dlgFrame);
    struct Case {
        const char* name;
        DWORD style, exStyle;
        int border, top;  // the frame's width on each side and above, caption included
        bool closeBox, okButton, minimizeBox;
    };
    const Case cases[] = {
        {"caption", WS_POPUP | WS_CAPTION, 0, dlgFrame, dlgFrame + caption, false, false, false},
        {"caption and close box", WS_CAPTION | WS_SYSMENU, 0, dlgFrame, dlgFrame + caption, true,
         false, false},
        {"minimize box", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, dlgFrame,
         dlgFrame + caption, true, false, true},
        {"minimize box without close box", WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX, 0, dlgFrame,
         dlgFrame + caption, false, false, false},
        {"tool window", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_TOOLWINDOW,
         dlgFrame, dlgFrame + small, true, false, false},
        {"caption OK", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW | WS_EX_CAPTIONOKBTN,
         dlgFrame, dlgFrame + small, true, true, false},
        {"sizing frame", WS_OVERLAPPEDWINDOW, 0, frame, frame + caption, true, false, true},
        {"border, no caption", WS_POPUP | WS_BORDER, 0, 0, 0, false, false, false},
        {"no caption", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, false, false, false},
        {"child", WS_CHILD | WS_CAPTION | WS_SYSMENU, 0, 0, 0, false, false, false},
    };
    HWND parent = Make(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, u"Parent", 300, 200, 400, 300);
    ASSERT_NE(parent, 0u) << GetLastError();
    POINT parentOrigin{0, 0};
    ASSERT_TRUE(ClientToScreen(parent, &parentOrigin));
    EXPECT_EQ(parentOrigin.x, 300 + dlgFrame);
    EXPECT_EQ(parentOrigin.y, 200 + dlgFrame + caption);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool child = (c.style & WS_CHILD) != 0;
        HWND hwnd =
            Make(c.style | WS_VISIBLE, c.exStyle, u"Framed", 30, 40, 200, 120, child ? parent : 0);
        ASSERT_NE(hwnd, 0u);
        const int dx = child ? parentOrigin.x : 0, dy = child ? parentOrigin.y : 0;
        EXPECT_EQ(g_heard.sizeW, 200 - 2 * c.border);
        EXPECT_EQ(g_heard.sizeH, 120 - c.top - c.border);

        RECT window{}, client{};
        ASSERT_TRUE(GetWindowRect(hwnd, &window));
        ASSERT_TRUE(GetClientRect(hwnd, &client));
        EXPECT_EQ(window.left, dx + 30);
        EXPECT_EQ(window.top, dy + 40);
        EXPECT_EQ(window.right, dx + 230);
        EXPECT_EQ(window.bottom, dy + 160);
        EXPECT_EQ(client.right, 200 - 2 * c.border);
        EXPECT_EQ(client.bottom, 120 - c.top - c.border);

        // The client area from the style alone, and back.
        RECT adjusted = client;
        ASSERT_TRUE(AdjustWindowRectEx(&adjusted, c.style, FALSE, c.exStyle));
        if (child) {
            EXPECT_EQ(adjusted.left, 0);
            EXPECT_EQ(adjusted.right, client.right);
        } else {
            EXPECT_EQ(adjusted.left, -c.border);
            EXPECT_EQ(adjusted.top, -c.top);
            EXPECT_EQ(adjusted.right - adjusted.left, 200);
            EXPECT_EQ(adjusted.bottom - adjusted.top, 120);
        }
        // Without the extended style a tool window's caption is a full one.
        RECT plain = client;
        ASSERT_TRUE(AdjustWindowRect(&plain, c.style, FALSE));
        EXPECT_EQ(plain.top, c.top == 0 ? 0 : -(c.border + caption));

        POINT p{5, 7};
        ASSERT_TRUE(ClientToScreen(hwnd, &p));
        EXPECT_EQ(p.x, window.left + c.border + 5);
        EXPECT_EQ(p.y, window.top + c.top + 7);
        ASSERT_TRUE(ScreenToClient(hwnd, &p));
        EXPECT_EQ(p.x, 5);
        EXPECT_EQ(p.y, 7);
        POINT pts[2] = {{0, 0}, {10, 20}};
        const int shift = MapWindowPoints(hwnd, 0, pts, 2);
        EXPECT_EQ(static_cast<short>(LOWORD(shift)), window.left + c.border);
        EXPECT_EQ(static_cast<short>(HIWORD(shift)), window.top + c.top);
        EXPECT_EQ(pts[1].x, window.left + c.border + 10);
        EXPECT_EQ(pts[1].y, window.top + c.top + 20);
        POINT back{0, 0};
        MapWindowPoints(0, hwnd, &back, 1);
        EXPECT_EQ(back.x, -(window.left + c.border));
        if (child) {
            POINT inParent{0, 0};
            MapWindowPoints(hwnd, parent, &inParent, 1);
            EXPECT_EQ(inParent.x, 30);
            EXPECT_EQ(inParent.y, 40);
        }

        // What lies where: the client area, the border, the caption and its buttons.
        EXPECT_EQ(HitAt(hwnd, window.left + 100, window.bottom - 20), HTCLIENT);
        if (c.top == 0) continue;
        EXPECT_EQ(HitAt(hwnd, window.left, window.bottom - 20), HTBORDER);
        EXPECT_EQ(HitAt(hwnd, window.right + 5, window.top), HTNOWHERE);
        std::set<int> met;
        for (const FramePart& part :
             FramePartsAlong(hwnd, window.top + c.border + (c.top - c.border) / 2))
            met.insert(part.hit);
        EXPECT_TRUE(met.count(HTCAPTION));
        EXPECT_EQ(met.count(HTCLOSE) == 1, c.closeBox);
        EXPECT_EQ(met.count(HTMINBUTTON) == 1, c.minimizeBox);
        met.erase(HTCAPTION);
        met.erase(HTCLOSE);
        met.erase(HTMINBUTTON);
        met.erase(HTBORDER);
        EXPECT_EQ(met.size(), c.okButton ? 1u : 0u);

        // A new size is the window's: the client area follows.
        ASSERT_TRUE(SetWindowPos(hwnd, 0, 50, 60, 260, 150, SWP_NOZORDER | SWP_NOACTIVATE));
        ASSERT_TRUE(GetWindowRect(hwnd, &window));
        ASSERT_TRUE(GetClientRect(hwnd, &client));
        EXPECT_EQ(window.right - window.left, 260);
        EXPECT_EQ(window.bottom - window.top, 150);
        EXPECT_EQ(client.right, 260 - 2 * c.border);
        EXPECT_EQ(client.bottom, 150 - c.top - c.border);
        EXPECT_EQ(g_heard.sizeW, client.right);
        EXPECT_EQ(g_heard.moved.x, 50 + c.border);
        EXPECT_EQ(g_heard.moved.y, 60 + c.top);
        DestroyWindow(hwnd);
    }
}

// The caption shows the window's text in the active colours, and SetWindowText repaints it;
// a greyed Close greys the close box.
TEST_F(CaptionTest, SetWindowTextRepaintsTheCaption) {
    HWND hwnd = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, u"", 500, 100, 240, 90);
    ASSERT_NE(hwnd, 0u);
    const int border = GetSystemMetrics(SM_CXDLGFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
    // The caption bar's pixels, and how many of them are the title's white.
    auto look = [&](int& bar, int& white) {
        std::vector<COLORREF> pixels(240 * 90);
        int w = 0, h = 0;
        bar = white = 0;
        if (!host::WindowPixelsOnDisplay(hwnd, pixels.data(), static_cast<int>(pixels.size()), &w,
                                         &h) ||
            w != 240 || h != 90)
            return;
        // Left of the close box: the text's room.
        for (int y = border; y < border + caption - 1; ++y) {
            for (int x = border; x < 240 - border - GetSystemMetrics(SM_CXSIZE) - 4; ++x) {
                COLORREF p = pixels[static_cast<size_t>(y) * w + x];
                bar += p == RGB(0, 0, 128);
                white += p == RGB(255, 255, 255);
            }
        }
    };
    int bar = 0, white = 0;
    // Shown, it is the foreground window, and its caption is active and empty.
    ASSERT_TRUE(PumpUntil([&] {
        look(bar, white);
        return bar > 0 && white == 0;
    }));
    const int emptyBar = bar;
    ASSERT_TRUE(SetWindowTextW(hwnd, u"Halvoran Service"));
    EXPECT_TRUE(PumpUntil([&] {
        look(bar, white);
        return white > 20;
    })) << white;
    EXPECT_LT(bar, emptyBar);
    ASSERT_TRUE(SetWindowTextW(hwnd, u""));
    EXPECT_TRUE(PumpUntil([&] {
        look(bar, white);
        return bar == emptyBar && white == 0;
    })) << bar
        << " " << white;

    // Close greyed in the system menu: the close box's cross is drawn grey, no longer black.
    auto black = [&] {
        std::vector<COLORREF> pixels(240 * 90);
        int w = 0, h = 0, n = 0;
        host::WindowPixelsOnDisplay(hwnd, pixels.data(), static_cast<int>(pixels.size()), &w, &h);
        for (int y = border; y < border + caption - 1 && w == 240; ++y)
            for (int x = 240 - border - GetSystemMetrics(SM_CXSIZE); x < 240 - border; ++x)
                n += pixels[static_cast<size_t>(y) * w + x] == RGB(0, 0, 0);
        return n;
    };
    const int enabledBlack = black();
    EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_TRUE(PumpUntil([&] { return black() < enabledBlack - 10; })) << enabledBlack;

    // Another window in front: this caption goes grey.
    HWND other = Make(WS_POPUP | WS_VISIBLE, 0, u"", 0, 0, 10, 10);
    ASSERT_NE(other, 0u);
    EXPECT_TRUE(PumpUntil([&] {
        look(bar, white);
        return bar == 0;
    }));
}

// The display's own mouse (xdotool) on the caption's buttons: the close box asks the window to
// close, the OK button gives IDOK, and a close box greyed in the system menu does nothing.
TEST_F(CaptionTest, CaptionButtonsFromTheDisplay) {
    HWND hwnd = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                     WS_EX_TOOLWINDOW | WS_EX_CAPTIONOKBTN, u"Buttons", 600, 380, 220, 120);
    ASSERT_NE(hwnd, 0u);
    // Above the other tests' windows on the shared display.
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    const int y = r.top + GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2;
    int closeX = -1, okX = -1;
    for (const FramePart& part : FramePartsAlong(hwnd, y)) {
        if (part.hit == HTCLOSE) closeX = part.x;
        if (part.hit != HTCLOSE && part.hit != HTCAPTION && part.hit != HTBORDER) okX = part.x;
    }
    ASSERT_GT(closeX, okX);
    ASSERT_GT(okX, r.left);
    auto click = [&](int x) {
        return RunProcess(
                   {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"})
                   .exitCode == 0;
    };

    ASSERT_TRUE(click(closeX));
    EXPECT_TRUE(PumpUntil([&] { return g_heard.closes == 1; }));
    ASSERT_TRUE(click(okX));
    EXPECT_TRUE(PumpUntil([&] { return g_heard.oks == 1; }));

    // A press on the caption's text and a release on a button is no click of it.
    ASSERT_EQ(RunProcess({"xdotool", "mousemove", std::to_string(r.left + 10), std::to_string(y),
                          "mousedown", "1", "mousemove", std::to_string(okX), std::to_string(y),
                          "mouseup", "1"})
                  .exitCode,
              0);
    EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    ASSERT_TRUE(click(closeX));
    ASSERT_TRUE(click(okX));
    EXPECT_TRUE(PumpUntil([&] { return g_heard.oks == 2; }));
    EXPECT_EQ(g_heard.oks, 2);
    EXPECT_EQ(g_heard.closes, 1);
}

// A top-level window that something outside moves on the display (a window manager, xdotool)
// hears WM_MOVE with its client area's new place, framed or not; a child does not.
TEST_F(CaptionTest, MovedFromTheDisplay) {
    struct Case {
        DWORD style;
        const char16_t* title;
    };
    for (const Case& c : {Case{WS_OVERLAPPEDWINDOW | WS_VISIBLE, u"Framed move"},
                          Case{WS_POPUP | WS_VISIBLE, u"Bare move"}}) {
        SCOPED_TRACE(c.style);
        g_heard = Heard{};
        HWND hwnd = Make(c.style, 0, c.title, 300, 200, 160, 100);
        ASSERT_NE(hwnd, 0u);
        RECT before{}, client{};
        GetWindowRect(hwnd, &before);
        GetClientRect(hwnd, &client);
        MapWindowPoints(hwnd, 0, reinterpret_cast<POINT*>(&client), 2);
        const POINT offset{client.left - before.left, client.top - before.top};
        g_heard.moved = {-1, -1};
        // The frame, when the host drew one, is the X window a window manager moves.
        auto frame = RunProcess({"xprop", "-id", std::to_string(hwnd), "_HOST_FRAME"});
        const size_t mark = frame.out.find('#');
        const std::string outer =
            mark == std::string::npos
                ? std::to_string(hwnd)
                : std::to_string(std::stol(frame.out.substr(mark + 1), nullptr, 0));
        ASSERT_EQ(RunProcess({"xdotool", "windowmove", "--sync", outer, "100", "120"}).exitCode, 0);
        EXPECT_TRUE(PumpUntil([&] {
            return g_heard.moved.x == 100 + offset.x && g_heard.moved.y == 120 + offset.y;
        })) << g_heard.moved.x
            << "," << g_heard.moved.y;
        RECT after{};
        GetWindowRect(hwnd, &after);
        EXPECT_EQ(after.left, 100);
        EXPECT_EQ(after.top, 120);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
    }
}

}  // namespace

// The minimize box, clicked with the display's own mouse, asks the window with SC_MINIMIZE; the
// default handling minimizes it: still visible to the program, but off the display until it is
// restored, by ShowWindow or by SC_RESTORE.
TEST_F(CaptionTest, MinimizeBoxFromTheDisplay) {
    HWND hwnd = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 0,
                     u"Minimizing", 600, 380, 220, 120);
    ASSERT_NE(hwnd, 0u);
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    const int y = r.top + GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    int minimizeX = -1, closeX = -1;
    for (const FramePart& part : FramePartsAlong(hwnd, y)) {
        if (part.hit == HTMINBUTTON) minimizeX = part.x;
        if (part.hit == HTCLOSE) closeX = part.x;
    }
    ASSERT_GT(minimizeX, r.left);
    ASSERT_LT(minimizeX, closeX);
    auto onDisplay = [&] {
        std::vector<COLORREF> pixels(220 * 120);
        int w = 0, h = 0;
        return host::WindowPixelsOnDisplay(hwnd, pixels.data(), static_cast<int>(pixels.size()), &w,
                                           &h) != 0;
    };
    ASSERT_TRUE(onDisplay());
    EXPECT_FALSE(IsIconic(hwnd));

    ASSERT_EQ(RunProcess({"xdotool", "mousemove", std::to_string(minimizeX), std::to_string(y),
                          "click", "1"})
                  .exitCode,
              0);
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(hwnd); }));
    EXPECT_EQ(g_heard.minimizes, 1);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_STYLE) & WS_MINIMIZE);
    EXPECT_FALSE(onDisplay());
    // Shown again without restoring, it stays minimized.
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_FALSE(onDisplay());

    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(onDisplay());
    EXPECT_EQ(GetForegroundWindow(), hwnd);

    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(g_heard.minimizes, 2);
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(onDisplay());
    // Hidden while minimized, then restored: shown again.
    ShowWindow(hwnd, SW_MINIMIZE);
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(onDisplay());
}

// Maximized, a window fills the screen and says so; restored, it is back where it was. One made
// maximized says so from the start.
TEST_F(CaptionTest, MaximizedWindowsFillTheScreenUntilRestored) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, u"Zoomed", 30, 40, 200, 120);
    ASSERT_NE(hwnd, 0u);
    ShowWindow(hwnd, SW_SHOW);
    RECT normal{}, r{};
    ASSERT_TRUE(GetWindowRect(hwnd, &normal));
    EXPECT_FALSE(IsZoomed(hwnd));

    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(hwnd));
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
    // Shown again maximized, it keeps the place to go back to.
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(hwnd));
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    EXPECT_EQ(r.left, normal.left);
    EXPECT_EQ(r.top, normal.top);
    EXPECT_EQ(r.right, normal.right);
    EXPECT_EQ(r.bottom, normal.bottom);

    HWND born = Make(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, 0, u"Born", 0, 0, 100, 80);
    EXPECT_TRUE(IsZoomed(born));
    EXPECT_FALSE(IsZoomed(0x1234));
}
