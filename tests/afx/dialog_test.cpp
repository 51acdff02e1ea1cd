// Dialogs of the framework driven by messages the way the system drives them: a modal dialog
// from a template of the test module, data exchange both ways, the framework's prompt when a
// field fails (the dialog stays open with the focus on the field), Escape and the close box
// reaching OnCancel, message-map routing through a base class, over id ranges and on to the
// application, registered messages sent from another thread, WindowProc overrides, and timers
// while the dialog runs; the bitmap button drawn through owner drawing, and tool tips.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "afx_support.h"
#include "help_app.h"
#include "modules/afxtest_ids.h"
#include "support/device_fixture.h"

namespace {

using afx_testing::Utf8;

UINT g_pingMessage = 0;

// A list of strings answering the combo box messages that data exchange and the dialog's
// initial data use (the host's own combo box is not a given here).
std::map<HWND, std::vector<std::u16string>> g_lists;
std::map<HWND, int> g_selection;

LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto& items = g_lists[hwnd];
    switch (msg) {
        case CB_ADDSTRING:
            items.emplace_back(reinterpret_cast<LPCWSTR>(lp));
            return static_cast<LRESULT>(items.size()) - 1;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(items.size());
        case CB_SETCURSEL:
            g_selection[hwnd] = wp < items.size() ? static_cast<int>(wp) : -1;
            return g_selection[hwnd];
        case CB_GETCURSEL:
            return g_selection.count(hwnd) ? g_selection[hwnd] : -1;
        case CB_GETLBTEXTLEN:
            return wp < items.size() ? static_cast<LRESULT>(items[wp].size()) : CB_ERR;
        case CB_GETLBTEXT:
            if (wp >= items.size()) return CB_ERR;
            std::copy(items[wp].begin(), items[wp].end(), reinterpret_cast<LPWSTR>(lp));
            reinterpret_cast<LPWSTR>(lp)[items[wp].size()] = 0;
            return static_cast<LRESULT>(items[wp].size());
        case WM_NCDESTROY:
            g_lists.erase(hwnd);
            g_selection.erase(hwnd);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// A base class with handlers of its own: one button, and a range of three.
class CBaseForm : public CDialog {
public:
    explicit CBaseForm(UINT id) : CDialog(id) {}
    int baseClicks = 0;
    std::vector<UINT> rangeClicks;
    std::vector<UINT> rangeNotices;

protected:
    void OnBase() { ++baseClicks; }
    void OnRange(UINT id) { rangeClicks.push_back(id); }
    void OnRangeNotice(UINT id, NMHDR* header, LRESULT* result) {
        rangeNotices.push_back(id);
        *result = static_cast<LRESULT>(header->idFrom) + 1;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseForm, CDialog)
ON_BN_CLICKED(IDC_BASE, OnBase)
ON_CONTROL_RANGE(BN_CLICKED, IDC_FIRST, IDC_THIRD, OnRange)
ON_NOTIFY_RANGE(NM_CLICK, IDC_FIRST, IDC_THIRD, OnRangeNotice)
END_MESSAGE_MAP()

class CFormDialog : public CBaseForm {
public:
    CFormDialog() : CBaseForm(IDD_AFXFORM) {}

    CString m_name;
    int m_count = 0;
    UINT m_port = 0;
    int m_enabled = 0;
    int m_separator = 2;
    CEdit m_nameEdit;
    CButton m_check;
    CComboBox m_list;

    // Steps run from the dialog's own loop: OnInitDialog posts step 0, a step posts the next.
    std::function<void(CFormDialog&, int)> step;
    std::function<void(CFormDialog&, UINT_PTR)> timer;
    int cancels = 0;
    int firstClicks = 0;
    HWND seen = 0;

    void Step(int n) { PostMessage(WM_APP, static_cast<WPARAM>(n)); }
    int overridden = 0;
    int deltas = 0;
    using CDialog::EndDialog;
    using CDialog::OnOK;

protected:
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, IDC_NAME, m_nameEdit);
        DDX_Control(dx, IDC_ENABLED, m_check);
        DDX_Text(dx, IDC_NAME, m_name);
        DDX_Text(dx, IDC_COUNT, m_count);
        DDV_MinMaxInt(dx, m_count, 1, 99);
        DDX_Text(dx, IDC_PORT, m_port);
        DDX_Check(dx, IDC_ENABLED, m_enabled);
        DDX_Control(dx, IDC_LIST, m_list);
        DDX_CBIndex(dx, IDC_LIST, m_separator);
    }
    BOOL OnInitDialog() override {
        CBaseForm::OnInitDialog();
        seen = m_hWnd;
        Step(0);
        return TRUE;
    }
    void OnCancel() override {
        ++cancels;
        CBaseForm::OnCancel();
    }
    LRESULT OnStep(WPARAM wp, LPARAM) {
        if (step) step(*this, static_cast<int>(wp));
        return 0;
    }
    LRESULT OnPing(WPARAM wp, LPARAM lp) {
        Step(1);
        return static_cast<LRESULT>(wp) + lp;
    }
    void OnTimer(UINT_PTR id) {
        if (timer) timer(*this, id);
    }
    // Overrides the base's range for its first id.
    void OnFirst() { ++firstClicks; }
    void OnDelta(NMHDR* header, LRESULT* result) {
        deltas += reinterpret_cast<NMUPDOWN*>(header)->iDelta;
        *result = 1;
    }
    // Sees every message before the map; answers one itself, as the dialer's status window
    // answers the dial engine's messages.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP + 9) {
            ++overridden;
            return 99;
        }
        return CBaseForm::WindowProc(message, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFormDialog, CBaseForm)
ON_MESSAGE(WM_APP, OnStep)
ON_REGISTERED_MESSAGE(g_pingMessage, OnPing)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_FIRST, OnFirst)
ON_NOTIFY(UDN_DELTAPOS, IDC_COUNT, OnDelta)
END_MESSAGE_MAP()

std::u16string Text(HWND dlg, int id) {
    char16_t buffer[256] = {};
    GetDlgItemTextW(dlg, id, buffer, 256);
    return buffer;
}

class AfxDialogTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        ModulePathTest::SetUp();
        SetAnswers("");
        module_ = LoadLibraryW(u"AfxTest.dll");
        ASSERT_NE(module_, 0u);
        AfxSetResourceHandle(module_);
        WNDCLASSW wc{};
        wc.lpfnWndProc = ListProc;
        wc.lpszClassName = u"AfxTestList";
        RegisterClassW(&wc);
    }
    void TearDown() override {
        AfxSetResourceHandle(0);
        if (module_ != 0) FreeLibrary(module_);
        ModulePathTest::TearDown();
    }
    HMODULE module_ = 0;
};

TEST_F(AfxDialogTest, DataExchangeFillsTheControlsAndTakesTheirValuesOnOK) {
    CFormDialog dlg;
    dlg.m_name = u"Zo\u00eb";
    dlg.m_count = 7;
    dlg.m_port = 8080;
    dlg.m_enabled = 1;
    std::u16string shownName, shownCount, shownPort;
    UINT shownCheck = 0;
    bool bound = false;
    std::vector<std::string> listed;
    int shownSeparator = -1;
    dlg.step = [&](CFormDialog& d, int) {
        shownName = Text(d, IDC_NAME);
        shownCount = Text(d, IDC_COUNT);
        shownPort = Text(d, IDC_PORT);
        shownCheck = IsDlgButtonChecked(d, IDC_ENABLED);
        bound = d.m_nameEdit.m_hWnd == GetDlgItem(d, IDC_NAME) &&
                CWnd::FromHandlePermanent(GetDlgItem(d, IDC_ENABLED)) == &d.m_check;
        SetDlgItemTextW(d, IDC_NAME, u"caf\u00e9");
        SetDlgItemTextW(d, IDC_COUNT, u" +42 ");
        SetDlgItemTextW(d, IDC_PORT, u"4294967295");
        d.m_check.SetCheck(BST_UNCHECKED);
        // The list got its strings from the template's initial data before the exchange.
        for (int i = 0; i < d.m_list.GetCount(); ++i) {
            CString item;
            d.m_list.GetLBText(i, item);
            listed.push_back(Utf8(item));
        }
        shownSeparator = d.m_list.GetCurSel();
        d.m_list.SetCurSel(1);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), GetDlgItem(d, IDOK));
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shownName, u"Zo\u00eb");
    EXPECT_EQ(shownCount, u"7");
    EXPECT_EQ(shownPort, u"8080");
    EXPECT_EQ(shownCheck, static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(bound);
    EXPECT_EQ(Utf8(dlg.m_name), "café");
    EXPECT_EQ(dlg.m_count, 42);
    EXPECT_EQ(dlg.m_port, 4294967295u);
    EXPECT_EQ(dlg.m_enabled, 0);
    EXPECT_EQ(listed, (std::vector<std::string>{"TAB", ",", ";"}));
    EXPECT_EQ(shownSeparator, 2);
    EXPECT_EQ(dlg.m_separator, 1);
    // The windows are gone and the objects detached from them.
    EXPECT_FALSE(IsWindow(dlg.seen));
    EXPECT_EQ(dlg.m_hWnd, 0u);
    EXPECT_EQ(dlg.m_nameEdit.m_hWnd, 0u);
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.seen), nullptr);
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos);
}

TEST_F(AfxDialogTest, ControlClassesDriveTheHostsControls) {
    CFormDialog dlg;
    HBITMAP glyph = LoadBitmapW(module_, MAKEINTRESOURCEW(IDB_GLYPH));
    ASSERT_NE(glyph, 0u);
    struct Seen {
        UINT limit = 0;
        bool readOnly = false;
        int check = -1;
        UINT style = 0;
        bool pushed = false;
        HBITMAP picture = 0;
        std::u16string typed;
        bool focused = false;
    } seen;
    dlg.step = [&](CFormDialog& d, int) {
        d.m_nameEdit.LimitText(5);
        seen.limit = d.m_nameEdit.GetLimitText();
        d.m_nameEdit.SetReadOnly(TRUE);
        seen.readOnly = (GetWindowLongW(d.m_nameEdit, GWL_STYLE) & ES_READONLY) != 0;
        d.m_check.SetCheck(BST_CHECKED);
        seen.check = d.m_check.GetCheck();
        seen.style = d.m_check.GetButtonStyle() & BS_TYPEMASK;
        d.m_check.SetState(TRUE);
        seen.pushed = (d.m_check.GetState() & BST_PUSHED) != 0;
        CStatic picture;
        picture.Attach(GetDlgItem(d, IDC_PICTURE));
        picture.SetBitmap(glyph);
        seen.picture = picture.GetBitmap();
        picture.Detach();
        // Text set through the object reads back through the host, in both widths.
        d.GetDlgItem(IDC_COUNT)->SetWindowText(CString(u"caf\u00e9"));
        d.SetDlgItemInt(IDC_PORT, static_cast<UINT>(-5));
        BOOL translated = FALSE;
        EXPECT_EQ(static_cast<int>(d.GetDlgItemInt(IDC_PORT, &translated)), -5);
        EXPECT_TRUE(translated);
        d.GetDlgItemInt(IDC_PORT, &translated, FALSE);
        EXPECT_FALSE(translated);
        seen.typed = Text(d, IDC_COUNT);
        d.GotoDlgCtrl(&d.m_check);
        seen.focused = GetFocus() == d.m_check.m_hWnd;
        d.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(seen.limit, 5u);
    EXPECT_TRUE(seen.readOnly);
    EXPECT_EQ(seen.check, BST_CHECKED);
    EXPECT_EQ(seen.style, static_cast<UINT>(BS_AUTOCHECKBOX));
    EXPECT_TRUE(seen.pushed);
    EXPECT_EQ(seen.picture, glyph);
    EXPECT_EQ(seen.typed, u"caf\u00e9");
    EXPECT_TRUE(seen.focused);
}

TEST_F(AfxDialogTest, AFailingFieldPromptsKeepsTheDialogAndFocusesTheField) {
    // count, port, prompt, field that gets the focus, m_count afterwards (a value that parses
    // is taken before its range is checked; the fields after the failing one are not taken).
    struct Case {
        const char16_t* count;
        const char16_t* port;
        const char* prompt;
        int field;
        int countAfter;
    } cases[] = {
        {u"abc", u"1", "Please enter an integer.", IDC_COUNT, 9},
        {u"4 2", u"1", "Please enter an integer.", IDC_COUNT, 9},
        {u"2147483648", u"1", "Please enter an integer.", IDC_COUNT, 9},
        {u"100", u"1", "Please enter an integer between 1 and 99.", IDC_COUNT, 100},
        {u"0", u"1", "Please enter an integer between 1 and 99.", IDC_COUNT, 0},
        {u"5", u"-3", "Please enter a positive integer.", IDC_PORT, 5},
        {u"5", u"4294967296", "Please enter a positive integer.", IDC_PORT, 5},
        {u"5", u"", "Please enter a positive integer.", IDC_PORT, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        CFormDialog dlg;
        dlg.m_count = 9;
        dlg.m_port = 9;
        bool open = false;
        HWND focus = 0, field = 0;
        dlg.step = [&](CFormDialog& d, int n) {
            if (n == 0) {
                SetDlgItemTextW(d, IDC_COUNT, c.count);
                SetDlgItemTextW(d, IDC_PORT, c.port);
                d.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), GetDlgItem(d, IDOK));
                d.Step(1);
                return;
            }
            open = IsWindow(d) && IsWindowVisible(d);
            focus = GetFocus();
            field = GetDlgItem(d, c.field);
            d.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(open);
        EXPECT_EQ(focus, field);
        EXPECT_EQ(dlg.m_count, c.countAfter);
        EXPECT_EQ(dlg.m_port, 9u);
        char owner[32];
        snprintf(owner, sizeof owner, "owner=0x%08X ", dlg.seen);
        std::string log = UiLog();
        std::string line = log.substr(log.rfind("MessageBox"));
        EXPECT_NE(line.find(owner), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("text=\"") + c.prompt + "\""), std::string::npos) << line;
        EXPECT_NE(line.find("style=0x00000030 "), std::string::npos) << line;
    }
}

TEST_F(AfxDialogTest, EscapeAndTheCloseBoxReachOnCancel) {
    for (UINT how : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_CLOSE)}) {
        CFormDialog dlg;
        dlg.step = [&](CFormDialog& d, int) {
            if (how == WM_KEYDOWN) {
                PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
            } else {
                d.PostMessage(WM_CLOSE);
            }
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.cancels, 1);
    }
}

TEST_F(AfxDialogTest, MessagesRouteThroughTheBaseClassAndIdRanges) {
    g_pingMessage = RegisterWindowMessageW(u"AfxTestPing");
    ASSERT_NE(g_pingMessage, 0u);
    CHelpApp app;
    CFormDialog dlg;
    LRESULT pinged = 0, unknown = -1, overriddenAnswer = 0, deltaAnswer = 0, otherAnswer = -1;
    std::thread sender;
    std::vector<LRESULT> clickAnswers;
    dlg.step = [&](CFormDialog& d, int n) {
        if (n == 0) {
            for (int id : {IDC_BASE, IDC_FIRST, IDC_SECOND, IDC_THIRD, IDC_SECOND})
                SendMessageW(GetDlgItem(d, id), BM_CLICK, 0, 0);
            // A registered message sent from another thread, served by the modal loop; its
            // handler posts step 1.
            HWND hwnd = d;
            sender =
                std::thread([&pinged, hwnd] { pinged = SendMessageW(hwnd, g_pingMessage, 2, 3); });
            return;
        }
        unknown = SendMessageW(d, WM_APP + 7, 0, 0);
        SendMessageW(d, WM_COMMAND, ID_HELP, 0);
        overriddenAnswer = SendMessageW(d, WM_APP + 9, 0, 0);
        NMUPDOWN up{{GetDlgItem(d, IDC_COUNT), IDC_COUNT, UDN_DELTAPOS}, 5, -1};
        deltaAnswer = SendMessageW(d, WM_NOTIFY, IDC_COUNT, reinterpret_cast<LPARAM>(&up));
        NMUPDOWN other{{GetDlgItem(d, IDC_PORT), IDC_PORT, UDN_DELTAPOS}, 5, 1};
        otherAnswer = SendMessageW(d, WM_NOTIFY, IDC_PORT, reinterpret_cast<LPARAM>(&other));
        for (UINT id : {IDC_BASE, IDC_THIRD}) {
            NMHDR click{GetDlgItem(d, id), id, NM_CLICK};
            clickAnswers.push_back(
                SendMessageW(d, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&click)));
        }
        d.EndDialog(77);
    };
    EXPECT_EQ(dlg.DoModal(), 77);
    sender.join();
    EXPECT_EQ(pinged, 5);
    EXPECT_EQ(unknown, 0);  // no entry: the default processing answered
    EXPECT_EQ(overriddenAnswer, 99);
    EXPECT_EQ(dlg.overridden, 1);
    EXPECT_EQ(deltaAnswer, 1);
    EXPECT_EQ(otherAnswer, 0);  // a notification of another control has no entry
    EXPECT_EQ(dlg.deltas, -1);
    EXPECT_EQ(clickAnswers, (std::vector<LRESULT>{0, IDC_THIRD + 1}));
    EXPECT_EQ(dlg.rangeNotices, (std::vector<UINT>{IDC_THIRD}));
    EXPECT_EQ(app.helps, 1);  // the dialog has no entry: the application's map has
    EXPECT_EQ(dlg.baseClicks, 1);
    EXPECT_EQ(dlg.firstClicks, 1);
    EXPECT_EQ(dlg.rangeClicks, (std::vector<UINT>{IDC_SECOND, IDC_THIRD, IDC_SECOND}));
}

TEST_F(AfxDialogTest, TimersFireDuringDoModalOnTheHostClock) {
    host::UseVirtualClock(1000);
    CFormDialog dlg;
    std::vector<UINT_PTR> ticks;
    dlg.step = [&](CFormDialog& d, int n) {
        if (n == 0) {
            ASSERT_EQ(d.SetTimer(1012, 6000, nullptr), 1012u);
            host::AdvanceClock(6000);
            return;
        }
        d.EndDialog(static_cast<int>(ticks.size()));
    };
    dlg.timer = [&](CFormDialog& d, UINT_PTR id) {
        ticks.push_back(id);
        if (ticks.size() < 3) {
            host::AdvanceClock(6000);
            return;
        }
        // Killed: no more ticks however far the clock goes.
        d.KillTimer(1012);
        host::AdvanceClock(60000);
        d.Step(1);
    };
    EXPECT_EQ(dlg.DoModal(), 3);
    host::UseRealClock();
    EXPECT_EQ(ticks, (std::vector<UINT_PTR>{1012, 1012, 1012}));
}

TEST_F(AfxDialogTest, AMissingTemplateGivesMinusOneAndTheMainWindowEndsTheLoop) {
    CDialog missing(4242);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(missing.m_hWnd, 0u);

    // A dialog that is the application's main window posts the quit when it goes.
    CWinApp app(_T("Main"));
    CFormDialog dlg;
    app.m_pMainWnd = &dlg;
    dlg.step = [&](CFormDialog& d, int) { d.EndDialog(IDOK); };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    MSG m{};
    bool quit = false;
    while (PeekMessageW(&m, 0, 0, 0, PM_REMOVE)) quit = quit || m.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

class CButtonsDialog : public CDialog {
public:
    CButtonsDialog() : CDialog(IDD_AFXBUTTONS) {}
    CBitmapButton m_pick, m_show, m_none;
    BOOL pickLoaded = FALSE, noneLoaded = TRUE;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_SHOW, m_show); }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        pickLoaded = m_pick.AutoLoad(IDC_PICK, this);
        noneLoaded = m_none.AutoLoad(IDC_NONE, this);
        return TRUE;
    }
};

// The colour a button shows now, once its pending paint is done.
COLORREF Shown(HWND button) {
    UpdateWindow(button);
    HDC dc = GetDC(button);
    COLORREF c = GetPixel(dc, 3, 3);
    ReleaseDC(button, dc);
    return c;
}

constexpr COLORREF kUp = RGB(255, 0, 0), kDown = RGB(0, 255, 0), kFocus = RGB(0, 0, 255),
                   kDisabled = RGB(128, 128, 128);

// The bitmap button shows the bitmap of its state (up, pressed, focused, disabled) as the
// dialog's owner drawing asks, loads by name and number, and sizes itself to its bitmap.
TEST_F(AfxDialogTest, BitmapButtonShowsEachStatesBitmap) {
    CButtonsDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_AFXBUTTONS));
    ASSERT_TRUE(dlg.pickLoaded);
    EXPECT_FALSE(dlg.noneLoaded);  // no "NONEU" bitmap
    HWND pick = dlg.m_pick.m_hWnd;
    ASSERT_EQ(pick, GetDlgItem(dlg, IDC_PICK));
    // Sized to its 12 x 8 bitmaps, where it stood.
    RECT r{};
    GetClientRect(pick, &r);
    EXPECT_EQ(r.right, 12);
    EXPECT_EQ(r.bottom, 8);

    // The first tab stop, it has the focus at first.
    EXPECT_EQ(Shown(pick), kFocus);
    dlg.GotoDlgCtrl(dlg.GetDlgItem(IDCANCEL));
    EXPECT_EQ(Shown(pick), kUp);
    dlg.m_pick.SetState(TRUE);
    EXPECT_EQ(Shown(pick), kDown);
    dlg.m_pick.SetState(FALSE);
    EXPECT_EQ(Shown(pick), kUp);
    dlg.m_pick.EnableWindow(FALSE);
    EXPECT_EQ(Shown(pick), kDisabled);

    // By number: only up and down, so the focused button shows the up bitmap; loading again
    // replaces the bitmaps.
    HWND show = dlg.m_show.m_hWnd;
    EXPECT_TRUE(dlg.m_show.LoadBitmaps(IDB_UP, IDB_DOWN));
    dlg.m_show.Invalidate();
    dlg.GotoDlgCtrl(&dlg.m_show);
    EXPECT_EQ(Shown(show), kUp);
    EXPECT_TRUE(dlg.m_show.LoadBitmaps(IDB_DOWN));
    EXPECT_EQ(dlg.m_show.m_bitmapSel, 0u);
    dlg.m_show.Invalidate();
    EXPECT_EQ(Shown(show), kDown);
    // By name, with one of them missing: FALSE, and what loaded still shows.
    EXPECT_FALSE(dlg.m_show.LoadBitmaps(_T("PICKU"), _T("NOSUCH")));
    EXPECT_NE(dlg.m_show.m_bitmap, 0u);
    dlg.m_show.Invalidate();
    EXPECT_EQ(Shown(show), kUp);
    EXPECT_FALSE(dlg.m_show.LoadBitmaps(999u));
    EXPECT_EQ(dlg.m_show.m_bitmap, 0u);
    dlg.DestroyWindow();
}

// Tool tips keep the texts of whole controls and of rectangles, given or from a string.
TEST_F(AfxDialogTest, ToolTipsKeepTheirToolsTexts) {
    CButtonsDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_AFXBUTTONS));
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&dlg));
    CWnd* cancel = dlg.GetDlgItem(IDCANCEL);
    ASSERT_TRUE(tips.AddTool(&dlg.m_pick, _T("Pick one")));
    ASSERT_TRUE(tips.AddTool(cancel, IDS_TIP));
    RECT corner{0, 0, 10, 10};
    ASSERT_TRUE(tips.AddTool(&dlg, _T("Corner"), &corner, 7));
    EXPECT_EQ(tips.GetToolCount(), 3);
    tips.Activate(TRUE);
    MSG relayed{dlg.m_pick.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2), 0, {0, 0}};
    tips.RelayEvent(&relayed);

    CString text;
    tips.GetText(text, &dlg.m_pick);
    EXPECT_EQ(Utf8(text), "Pick one");
    tips.GetText(text, cancel);
    EXPECT_EQ(Utf8(text), "Shows the connection");
    tips.GetText(text, &dlg, 7);
    EXPECT_EQ(Utf8(text), "Corner");
    tips.UpdateTipText(_T("Pick another"), &dlg.m_pick);
    tips.GetText(text, &dlg.m_pick);
    EXPECT_EQ(Utf8(text), "Pick another");
    tips.DelTool(cancel);
    EXPECT_EQ(tips.GetToolCount(), 2);
    tips.GetText(text, cancel);
    EXPECT_EQ(Utf8(text), "");
    dlg.DestroyWindow();
}

}  // namespace
