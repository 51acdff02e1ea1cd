// The Windows CE command bar built from a module's resources (its menu, a bar's bitmap and
// button list) and driven by its messages, by clicks, and by the display's own pointer: what
// reaches the parent, hidden and disabled buttons, the adornments.
#include <thread>
#include <utility>
#include <vector>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "../user/pointer_fixture.h"
#include "support/wait.h"

namespace {

constexpr int kBarId = 0xE800;

// What the parent heard: WM_COMMAND (id, code, lParam), WM_CLOSE and WM_HELP as ids of their own.
struct Heard {
    UINT id;
    UINT code;
    LPARAM from;
    bool operator==(const Heard&) const = default;
};
std::vector<Heard> g_heard;
constexpr UINT kClose = 0x10000, kHelp = 0x10001;

LRESULT CALLBACK BarParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            g_heard.push_back({LOWORD(wp), HIWORD(wp), lp});
            g_seen.push_back({hwnd, LOWORD(wp)});
            return 0;
        case WM_CLOSE:
            g_heard.push_back({kClose, 0, 0});
            return 0;
        case WM_HELP:
            g_heard.push_back({kHelp, 0, reinterpret_cast<const HELPINFO*>(lp)->iCtrlId});
            return TRUE;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

class CommandBarTest : public DlgTestModuleTest {
protected:
    void SetUp() override {
        DlgTestModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_heard.clear();
        g_seen.clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = BarParentProc;
        wc.lpszClassName = u"BarParent";
        RegisterClassW(&wc);
        parent_ = CreateWindowExW(WS_EX_TOPMOST, u"BarParent", u"", WS_POPUP | WS_VISIBLE, kLeft,
                                  kTop, 320, 120, 0, 0, 0, nullptr);
        ASSERT_NE(parent_, 0u);
        bar_ = CommandBar_Create(module_, parent_, kBarId);
        ASSERT_NE(bar_, 0u);
    }
    void TearDown() override {
        if (parent_ != 0) DestroyWindow(parent_);
        UnregisterClassW(u"BarParent", 0);
        DlgTestModuleTest::TearDown();
    }

    // The menu, the close box with OK, and the buttons of the bar resource IDR_BAR, in the
    // order the dialogs build them.
    void Build() {
        ASSERT_TRUE(CommandBar_InsertMenubar(bar_, module_, IDM_MAIN, 0));
        ASSERT_TRUE(CommandBar_AddAdornments(bar_, CMDBAR_OK, 0));
        ASSERT_EQ(CommandBar_AddBitmap(bar_, module_, IDR_BAR, 3, 16, 15), 0);
        const TBBUTTON buttons[] = {
            {0, ID_CONNECT, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
            {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0},
            {1, ID_DISCONNECT, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
            {2, ID_SAVE, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
        };
        ASSERT_TRUE(CommandBar_AddButtons(bar_, 4, buttons));
    }
    RECT ButtonRect(UINT id) const {
        RECT r{-1, -1, -1, -1};
        LRESULT index = SendMessageW(bar_, TB_COMMANDTOINDEX, id, 0);
        SendMessageW(bar_, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    void ClickAt(int x, int y) {
        SendMessageW(bar_, WM_LBUTTONDOWN, 1, MAKELPARAM(x, y));
        SendMessageW(bar_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void Click(const RECT& r) { ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    HWND parent_ = 0, bar_ = 0;
};

TEST_F(CommandBarTest, TheBarResourceHasTheButtonListLayout) {
    HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(IDR_BAR), MAKEINTRESOURCEW(241));
    ASSERT_NE(r, 0u);
    const auto* words = static_cast<const WORD*>(LockResource(LoadResource(module_, r)));
    ASSERT_EQ(SizeofResource(module_, r), 16u);
    const std::vector<WORD> expected = {1, 16, 15, 4, ID_CONNECT, 0, ID_DISCONNECT, ID_SAVE};
    EXPECT_EQ(std::vector<WORD>(words, words + 8), expected);
}

TEST_F(CommandBarTest, BuildsAcrossTheTopOfItsParent) {
    ASSERT_NO_FATAL_FAILURE(Build());
    EXPECT_EQ(GetDlgCtrlID(bar_), kBarId);
    EXPECT_EQ(GetParent(bar_), parent_);
    RECT rc{};
    GetWindowRect(bar_, &rc);
    EXPECT_EQ(rc.right - rc.left, 320);
    EXPECT_EQ(CommandBar_Height(bar_), rc.bottom - rc.top);
    EXPECT_GT(CommandBar_Height(bar_), 20);
    HMENU menu = CommandBar_GetMenu(bar_, 0);
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_EQ(SendMessageW(bar_, TB_BUTTONCOUNT, 0, 0), 4);
    TBBUTTON b{};
    ASSERT_TRUE(SendMessageW(bar_, TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&b)));
    EXPECT_EQ(b.idCommand, ID_DISCONNECT);
    EXPECT_EQ(b.iBitmap, 1);
    // The buttons stand after the menu, left to right, clear of each other.
    RECT connect = ButtonRect(ID_CONNECT), disconnect = ButtonRect(ID_DISCONNECT),
         save = ButtonRect(ID_SAVE);
    EXPECT_GT(connect.left, 0);
    EXPECT_LT(connect.right, disconnect.left);  // the separator between them
    EXPECT_EQ(disconnect.right, save.left);

    // Each only once: a second menu, a second set of adornments.
    EXPECT_FALSE(CommandBar_InsertMenubar(bar_, module_, IDM_TRAY, 0));
    EXPECT_FALSE(CommandBar_AddAdornments(bar_, 0, 0));
    // Bitmaps of another size, or not as wide as their images, are refused.
    EXPECT_EQ(CommandBar_AddBitmap(bar_, module_, IDR_BAR, 3, 24, 15), -1);
    EXPECT_EQ(CommandBar_AddBitmap(bar_, module_, IDR_BAR, 2, 16, 15), -1);
    EXPECT_EQ(CommandBar_AddBitmap(bar_, module_, 9999, 3, 16, 15), -1);

    EXPECT_TRUE(CommandBar_IsVisible(bar_));
    EXPECT_TRUE(CommandBar_Show(bar_, FALSE));
    EXPECT_FALSE(CommandBar_IsVisible(bar_));

    // Calls on a window that is no command bar.
    SetLastError(0);
    EXPECT_EQ(CommandBar_Height(parent_), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(CommandBar_AddAdornments(parent_, 0, 0));
    EXPECT_EQ(CommandBar_GetMenu(parent_, 0), 0u);
}

TEST_F(CommandBarTest, TakesAMenuByHandleOrByNameAndEndsWithIt) {
    EXPECT_FALSE(CommandBar_DrawMenuBar(bar_, 0));  // no menu yet
    HMENU own = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, ID_SAVE, u"&Save");
    AppendMenuW(own, MF_POPUP, sub, u"&File");
    ASSERT_TRUE(CommandBar_InsertMenubarEx(bar_, 0, reinterpret_cast<LPWSTR>(own), 0));
    EXPECT_EQ(CommandBar_GetMenu(bar_, 0), own);
    EXPECT_TRUE(CommandBar_DrawMenuBar(bar_, 0));
    EXPECT_FALSE(CommandBar_InsertMenubarEx(bar_, module_, MAKEINTRESOURCEW(IDM_TRAY), 0));
    // The bar took the menu over: it ends with the bar.
    CommandBar_Destroy(bar_);
    EXPECT_FALSE(IsWindow(bar_));
    EXPECT_FALSE(IsMenu(own));
    EXPECT_FALSE(IsMenu(sub));

    bar_ = CommandBar_Create(module_, parent_, kBarId);
    ASSERT_TRUE(CommandBar_InsertMenubarEx(bar_, module_, MAKEINTRESOURCEW(IDM_TRAY), 0));
    EXPECT_EQ(GetMenuItemCount(CommandBar_GetMenu(bar_, 0)), 1);
    EXPECT_FALSE(
        CommandBar_InsertMenubarEx(bar_, 0, reinterpret_cast<LPWSTR>(uintptr_t{12345}), 0));
}

TEST_F(CommandBarTest, HiddenButtonsGiveUpTheirPlace) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const RECT disconnect = ButtonRect(ID_DISCONNECT);
    EXPECT_TRUE(SendMessageW(bar_, TB_HIDEBUTTON, ID_DISCONNECT, MAKELPARAM(TRUE, 0)));
    EXPECT_TRUE(SendMessageW(bar_, TB_ISBUTTONHIDDEN, ID_DISCONNECT, 0));
    EXPECT_FALSE(SendMessageW(bar_, TB_ISBUTTONHIDDEN, ID_SAVE, 0));
    RECT none{};
    EXPECT_FALSE(SendMessageW(bar_, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&none)));
    // Save moves into the hidden button's place, and a click there is Save's.
    EXPECT_EQ(ButtonRect(ID_SAVE).left, disconnect.left);
    Click(disconnect);
    // Shown again, it is back in its place.
    EXPECT_TRUE(SendMessageW(bar_, TB_HIDEBUTTON, ID_DISCONNECT, MAKELPARAM(FALSE, 0)));
    EXPECT_EQ(ButtonRect(ID_DISCONNECT).left, disconnect.left);
    Click(disconnect);
    // A disabled button and a separator click nothing; no such button is no success.
    EXPECT_TRUE(SendMessageW(bar_, TB_ENABLEBUTTON, ID_CONNECT, MAKELPARAM(FALSE, 0)));
    EXPECT_FALSE(SendMessageW(bar_, TB_ISBUTTONENABLED, ID_CONNECT, 0));
    Click(ButtonRect(ID_CONNECT));
    const RECT connect = ButtonRect(ID_CONNECT);
    ClickAt(connect.right + 2, (connect.top + connect.bottom) / 2);
    EXPECT_FALSE(SendMessageW(bar_, TB_HIDEBUTTON, 12345, MAKELPARAM(TRUE, 0)));
    // A press on one button released over another clicks neither.
    const RECT save = ButtonRect(ID_SAVE);
    SendMessageW(bar_, WM_LBUTTONDOWN, 1, MAKELPARAM(save.left + 3, save.top + 3));
    SendMessageW(bar_, WM_LBUTTONUP, 0, MAKELPARAM(disconnect.left + 3, disconnect.top + 3));

    const LPARAM from = static_cast<LPARAM>(bar_);
    const std::vector<Heard> expected = {{ID_SAVE, BN_CLICKED, from},
                                         {ID_DISCONNECT, BN_CLICKED, from}};
    EXPECT_EQ(g_heard, expected);
}

TEST_F(CommandBarTest, AdornmentsCloseConfirmAndAskForHelp) {
    ASSERT_TRUE(CommandBar_AddAdornments(bar_, CMDBAR_OK | CMDBAR_HELP, 0));
    // From the right: the close box, OK, help.
    RECT rc{};
    GetClientRect(bar_, &rc);
    const int y = rc.bottom / 2;
    ClickAt(rc.right - 8, y);
    ClickAt(rc.right - 2 - 21 - 1 - 10, y);
    ClickAt(rc.right - 2 - 21 - 1 - 27 - 1 - 8, y);
    const std::vector<Heard> expected = {
        {kClose, 0, 0}, {IDOK, BN_CLICKED, static_cast<LPARAM>(bar_)}, {kHelp, 0, kBarId}};
    EXPECT_EQ(g_heard, expected);
}

// The display's pointer on a button, then on the menu's first title and its pop-up's command.
TEST_F(CommandBarTest, ButtonsAndMenuFromTheDisplay) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const RECT save = ButtonRect(ID_SAVE);
    std::thread button([save] {
        RunProcess(std::vector<std::string>{"xdotool"} +
                   At((save.left + save.right) / 2, (save.top + save.bottom) / 2) + Once("1"));
    });
    EXPECT_TRUE(testing_support::PumpUntil([] { return !g_seen.empty(); }));
    button.join();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].msg, static_cast<UINT>(ID_SAVE));

    // "&File" is the first title; its pop-up opens under it and holds a separator, then
    // "E&xit". The second press waits until the pop-up is on the screen.
    std::thread menu([] {
        RunProcess(std::vector<std::string>{"xdotool"} + At(10, 12) + Once("1"));
        HWND popup = 0;
        testing_support::WaitFor(
            [&] {
                popup = FindWindowW(u"#32768", nullptr);
                return popup != 0 && IsWindowVisible(popup);
            },
            10000);
        RECT r{};
        GetWindowRect(popup, &r);
        RunProcess({"xdotool", "mousemove", std::to_string(r.left + 20), std::to_string(r.top + 18),
                    "click", "1"});
    });
    EXPECT_TRUE(testing_support::PumpUntil([] { return g_seen.size() > 1; }));
    menu.join();
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[1], (Heard{ID_EXIT, 0, 0}));
}

}  // namespace
