// The cursor on the display: the window under the pointer is asked (WM_SETCURSOR, its parent
// first), and the display shows what it chose, and what SetCursor chooses while the pointer
// stays there.
#include <chrono>
#include <thread>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "pointer_fixture.h"
#include "support/shown_cursor.h"

namespace {

HCURSOR g_moduleCursor = 0;
// What the hand child heard: the hit test and the mouse message of each WM_SETCURSOR.
std::vector<std::pair<WORD, WORD>> g_asked;

LRESULT CALLBACK HandProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SETCURSOR && static_cast<HWND>(wp) == hwnd) {
        g_asked.emplace_back(LOWORD(lp), HIWORD(lp));
        SetCursor(LoadCursorW(0, IDC_HAND));
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ModuleCursorProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SETCURSOR) {
        SetCursor(g_moduleCursor);
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The parent decides for its child "Chosen" (wParam is the window under the pointer).
HWND g_chosenByParent = 0;
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SETCURSOR && static_cast<HWND>(wp) == g_chosenByParent) {
        SetCursor(LoadCursorW(0, IDC_WAIT));
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

ATOM Class(const char16_t* name, WNDPROC proc, LPCWSTR cursor, HINSTANCE module = 0) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hCursor = cursor != nullptr ? LoadCursorW(module, cursor) : 0;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    return RegisterClassW(&wc);
}

class CursorOnTheDisplayTest : public DlgTestModuleTest {
protected:
    // Moves the display's pointer to (x, y) of the test's window and serves this thread's
    // messages until the display shows the cursor named `expected` (at most some seconds).
    static std::string MoveAndWatch(int x, int y, const std::string& expected) {
        std::vector<std::string> words{"xdotool"};
        for (const auto& w : At(x, y)) words.push_back(w);
        std::thread driver([words] { RunProcess(words); });
        std::string shown;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((shown = testing_support::ShownCursorName()) != expected &&
               std::chrono::steady_clock::now() < deadline) {
            MSG m;
            while (PeekMessageW(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        driver.join();
        return shown;
    }
};

// Over each window the display shows the cursor that window (or its parent, or its class)
// chose, a module's picture included, and SetCursor changes it while the pointer stays.
TEST_F(CursorOnTheDisplayTest, ShownCursorFollowsTheWindowUnderThePointerFromTheDisplay) {
    g_moduleCursor = LoadCursorW(module_, MAKEINTRESOURCEW(IDC_HANDCURSOR));
    ASSERT_NE(g_moduleCursor, 0u);
    Class(u"CursorParent", ParentProc, IDC_ARROW);
    Class(u"CursorHand", HandProc, nullptr);
    Class(u"CursorModule", ModuleCursorProc, nullptr);
    Class(u"CursorIBeam", DefWindowProcW, IDC_IBEAM);
    HWND parent = CreateWindowExW(WS_EX_TOPMOST, u"CursorParent", u"", WS_POPUP | WS_VISIBLE, kLeft,
                                  kTop, 120, 60, 0, 0, 0, nullptr);
    ASSERT_NE(parent, 0u);
    SetWindowPos(parent, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    auto child = [parent](const char16_t* cls, int x) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE, x, 0, 20, 20, parent, 0, 0,
                               nullptr);
    };
    child(u"CursorHand", 0);
    child(u"CursorModule", 30);
    child(u"CursorIBeam", 60);
    g_chosenByParent = child(u"CursorIBeam", 90);

    const std::string moduleName = "host-cursor-" + std::to_string(IDC_HANDCURSOR);
    struct Row {
        int x, y;
        std::string shown;
    } rows[] = {
        {10, 10, "hand2"},     // the window's own choice
        {60, 40, "left_ptr"},  // its class's, in the parent
        {40, 10, moduleName},  // a module's picture
        {70, 10, "xterm"},     // a child's class
        {100, 10, "watch"},    // the parent's choice for its child
    };
    for (const Row& row : rows)
        EXPECT_EQ(MoveAndWatch(row.x, row.y, row.shown), row.shown)
            << "at " << row.x << ", " << row.y;
    ASSERT_FALSE(g_asked.empty());
    EXPECT_EQ(g_asked.front(), std::make_pair(WORD{HTCLIENT}, WORD{WM_MOUSEMOVE}));

    // The pointer stays over the parent; the program changes its mind.
    EXPECT_EQ(MoveAndWatch(60, 45, "left_ptr"), "left_ptr");
    SetCursor(LoadCursorW(0, IDC_WAIT));
    EXPECT_EQ(MoveAndWatch(60, 45, "watch"), "watch");
    DestroyWindow(parent);
    DestroyCursor(g_moduleCursor);
}

}  // namespace
