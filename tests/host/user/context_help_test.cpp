// Context menus and help asked for from the display: a right click, Shift+F10 and the menu key
// give WM_CONTEXTMENU, F1 gives WM_HELP, each reaching the dialog from the control that was
// clicked or has the focus; GetCursorPos is where the display's pointer is.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "host/win32.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testing_support::RunProcess;

struct Asked {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    HELPINFO help;
};
std::vector<Asked> g_asked;

INT_PTR CALLBACK FormProc(HWND, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CONTEXTMENU) g_asked.push_back({msg, wp, lp, {}});
    if (msg == WM_HELP) g_asked.push_back({msg, wp, lp, *reinterpret_cast<HELPINFO*>(lp)});
    return FALSE;
}

class ContextHelpTest : public DlgTestModuleTest {
protected:
    void SetUp() override {
        DlgTestModuleTest::SetUp();
        if (IsSkipped()) return;
        g_asked.clear();
    }
    // Runs xdotool with these words while serving the dialog as a modal loop does, until
    // `count` requests have come (at most some seconds of real time).
    static bool Drive(HWND dlg, std::vector<std::string> words, size_t count) {
        words.insert(words.begin(), "xdotool");
        std::thread driver([words] { RunProcess(words); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_asked.size() < count && std::chrono::steady_clock::now() < deadline) {
            MSG m;
            while (PeekMessageW(&m, 0, 0, 0, PM_REMOVE))
                if (!IsDialogMessageW(dlg, &m)) {
                    TranslateMessage(&m);
                    DispatchMessageW(&m);
                }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        driver.join();
        return g_asked.size() >= count;
    }
};

std::string Num(long n) {
    return std::to_string(n);
}

TEST_F(ContextHelpTest, RightClickKeysAndF1FromTheDisplay) {
    HWND d = CreateDialogParamW(module_, MAKEINTRESOURCEW(IDD_FORM), 0, FormProc, 0);
    ASSERT_NE(d, 0u);
    // Above and away from the corner where the other tests' windows sit on the shared display.
    SetWindowPos(d, HWND_TOPMOST, 600, 360, 0, 0, SWP_NOSIZE);
    ShowWindow(d, SW_SHOW);
    HWND name = GetDlgItem(d, IDC_NAME), plain = GetDlgItem(d, IDC_PLAIN);
    HWND box = GetDlgItem(d, IDC_AUTO);
    SetFocus(name);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(plain, &r));
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;

    // A right click on a static: the dialog hears of it with the static and the screen point.
    ASSERT_TRUE(Drive(d, {"mousemove", Num(x), Num(y), "click", "3"}, 1));
    EXPECT_EQ(g_asked[0].msg, static_cast<UINT>(WM_CONTEXTMENU));
    EXPECT_EQ(g_asked[0].wp, static_cast<WPARAM>(plain));
    EXPECT_EQ(GET_X_LPARAM(g_asked[0].lp), x);
    EXPECT_EQ(GET_Y_LPARAM(g_asked[0].lp), y);
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, x);
    EXPECT_EQ(cursor.y, y);

    // Keys go to the dialog's window; they belong to the focus, the name field, which takes
    // every key it is given: the requests reach the dialog all the same.
    const std::string window = Num(static_cast<long>(d));
    struct Key {
        const char* key;
        UINT msg;
    };
    const Key keys[] = {{"shift+F10", WM_CONTEXTMENU}, {"Menu", WM_CONTEXTMENU}, {"F1", WM_HELP}};
    for (const Key& k : keys) {
        SCOPED_TRACE(k.key);
        const size_t before = g_asked.size();
        ASSERT_TRUE(Drive(d, {"key", "--window", window, k.key}, before + 1));
        const Asked& a = g_asked.back();
        ASSERT_EQ(a.msg, k.msg);
        if (k.msg == WM_CONTEXTMENU) {
            EXPECT_EQ(a.wp, static_cast<WPARAM>(name));
            EXPECT_EQ(GET_X_LPARAM(a.lp), -1);
            EXPECT_EQ(GET_Y_LPARAM(a.lp), -1);
            continue;
        }
        EXPECT_EQ(a.help.cbSize, sizeof(HELPINFO));
        EXPECT_EQ(a.help.iContextType, HELPINFO_WINDOW);
        EXPECT_EQ(a.help.iCtrlId, IDC_NAME);
        EXPECT_EQ(a.help.hItemHandle, name);
        EXPECT_EQ(a.help.MousePos.x, x);
        EXPECT_EQ(a.help.MousePos.y, y);
    }

    // Ctrl+F1 and a plain F10 ask for nothing; F1 on the check box names the check box.
    SetFocus(box);
    const size_t before = g_asked.size();
    ASSERT_TRUE(Drive(d, {"key", "--window", window, "ctrl+F1", "F10", "F1"}, before + 1));
    ASSERT_EQ(g_asked.size(), before + 1);
    EXPECT_EQ(g_asked.back().msg, static_cast<UINT>(WM_HELP));
    EXPECT_EQ(g_asked.back().help.iCtrlId, IDC_AUTO);
    EXPECT_EQ(g_asked.back().help.hItemHandle, box);
    DestroyWindow(d);
}

// Without the display's events: a window's own right-button release and F1 key, through the
// default procedure, reach an owned window's owner only for help, and a top-level window's
// default takes neither further.
TEST_F(ContextHelpTest, DefaultsPassRequestsUpTheParentsAndHelpToTheOwner) {
    HWND owner = CreateDialogParamW(module_, MAKEINTRESOURCEW(IDD_FORM), 0, FormProc, 0);
    ASSERT_NE(owner, 0u);
    HWND owned = CreateWindowExW(0, u"Static", u"", WS_POPUP, 10, 10, 40, 40, owner, 0, 0, nullptr);
    ASSERT_NE(owned, 0u);
    DefWindowProcW(owned, WM_RBUTTONUP, 0, MAKELPARAM(3, 4));
    EXPECT_TRUE(g_asked.empty());
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.hItemHandle = owned;
    SendMessageW(owned, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].help.hItemHandle, owned);
    DestroyWindow(owner);
}

}  // namespace
