// A frame window made from its resources on a handheld's screen, with a modeless child dialog as
// its view: the title, the window it makes, the view filling it and taking its focus, commands
// routed between the two whichever gets them first, the view's command bar built from a menu and
// a bar resource, and the frame's end by its own close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx/afxext.h"
#include "afx_support.h"
#include "modules/afxtest_ids.h"
#include "support/device_fixture.h"

namespace {

using afx_testing::Utf8;

std::vector<std::string> g_heard;
bool g_frameDeleted = false;

class CViewDialog : public CDialog {
public:
    CViewDialog() : CDialog(IDD_AFXVIEW) {}
    CCeCommandBar m_bar;
    bool barBuilt = false;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        barBuilt = m_bar.CreateEx(this, 0x50002800, AFX_IDW_TOOLBAR) &&
                   m_bar.InsertMenuBar(IDR_AFXFRAME) && m_bar.AddAdornments() &&
                   m_bar.LoadToolBar(IDR_AFXFRAME);
        if (barBuilt)
            m_bar.SetBarStyle(m_bar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_FIXED);
        return TRUE;
    }
    void OnViewOnly() { g_heard.push_back("view"); }
    void OnBoth() { g_heard.push_back("view both"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CViewDialog, CDialog)
ON_COMMAND(ID_VIEW_ONLY, OnViewOnly)
ON_COMMAND(ID_BOTH, OnBoth)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd {
public:
    CViewDialog m_view;
    ~CTestFrame() override { g_frameDeleted = true; }

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
        cs.lpszClass = AfxRegisterWndClass(0);
        return TRUE;
    }
    int OnCreate(LPCREATESTRUCT create) {
        if (CFrameWnd::OnCreate(create) == -1) return -1;
        if (!m_view.Create(IDD_AFXVIEW, this)) return -1;
        SetActiveView(&m_view);
        return 0;
    }
    void OnFrameOnly() { g_heard.push_back("frame"); }
    void OnBoth() { g_heard.push_back("frame both"); }
    void OnExit() { OnClose(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(ID_FRAME_ONLY, OnFrameOnly)
ON_COMMAND(ID_BOTH, OnBoth)
ON_COMMAND(ID_EXIT_FRAME, OnExit)
END_MESSAGE_MAP()

class AfxFrameTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        ModulePathTest::SetUp();
        SetProfile("Device", "ScreenWidth", "640");
        SetProfile("Device", "ScreenHeight", "240");
        module_ = LoadLibraryW(u"AfxTest.dll");
        ASSERT_NE(module_, 0u);
        AfxSetResourceHandle(module_);
        g_heard.clear();
        g_frameDeleted = false;
        frame_ = new CTestFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_AFXFRAME, FWS_ADDTOTITLE));
    }
    void TearDown() override {
        if (frame_ != nullptr && !g_frameDeleted) frame_->DestroyWindow();
        AfxSetResourceHandle(0);
        if (module_ != 0) FreeLibrary(module_);
        ModulePathTest::TearDown();
    }
    static RECT Rect(HWND hwnd) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
    static bool Same(const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    HMODULE module_ = 0;
    CTestFrame* frame_ = nullptr;
};

TEST_F(AfxFrameTest, FillsTheScreenWithItsViewUnderItsTitle) {
    HWND frame = frame_->m_hWnd;
    CString title;
    frame_->GetWindowText(title);
    EXPECT_EQ(Utf8(title), "Framed");
    EXPECT_EQ(Utf8(frame_->GetTitle()), "Framed");
    EXPECT_EQ(frame_->m_nIDHelp, static_cast<UINT>(IDR_AFXFRAME));
    // Only the title flag was asked for: a plain top-level window over the whole screen.
    EXPECT_EQ(GetWindowLongW(frame, GWL_STYLE) & (WS_CAPTION | WS_CHILD | 0xE000), 0);
    EXPECT_EQ(GetParent(frame), 0u);
    EXPECT_TRUE(Same(Rect(frame), RECT{0, 0, 640, 240}));
    // The view is the modeless child, as large as the frame's client area.
    HWND view = frame_->m_view.m_hWnd;
    ASSERT_NE(view, 0u);
    EXPECT_EQ(frame_->GetActiveView(), &frame_->m_view);
    EXPECT_EQ(GetParent(view), frame);
    RECT client{};
    GetClientRect(frame, &client);
    EXPECT_TRUE(Same(Rect(view), client));
    // The frame's focus is the view's.
    SetFocus(frame);
    HWND focus = GetFocus();
    EXPECT_TRUE(focus == view || GetParent(focus) == view);
}

TEST_F(AfxFrameTest, CommandsGoToTheFrameThenTheViewFromEitherSide) {
    HWND frame = frame_->m_hWnd, view = frame_->m_view.m_hWnd;
    const struct {
        HWND to;
        UINT id;
        const char* heard;  // null: no one
    } kCases[] = {
        {frame, ID_FRAME_ONLY, "frame"}, {frame, ID_VIEW_ONLY, "view"},
        {frame, ID_BOTH, "frame both"},  {frame, ID_NOBODY, nullptr},
        {view, ID_FRAME_ONLY, "frame"},  {view, ID_VIEW_ONLY, "view"},
        {view, ID_BOTH, "view both"},    {view, ID_NOBODY, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.to == frame ? " to the frame" : " to the view"));
        g_heard.clear();
        SendMessageW(c.to, WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
        EXPECT_EQ(g_heard, c.heard != nullptr ? std::vector<std::string>{c.heard}
                                              : std::vector<std::string>{});
    }
    // Exit from the view's menu: the frame closes itself and is gone with its view.
    SendMessageW(view, WM_COMMAND, MAKEWPARAM(ID_EXIT_FRAME, 0), 0);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(IsWindow(view));
    EXPECT_TRUE(g_frameDeleted);
}

TEST_F(AfxFrameTest, TheViewsCommandBarComesFromTheBarResource) {
    CViewDialog& view = frame_->m_view;
    ASSERT_TRUE(view.barBuilt);
    HWND bar = view.m_bar.m_hWnd;
    EXPECT_EQ(GetParent(bar), view.m_hWnd);
    EXPECT_EQ(GetDlgCtrlID(bar), AFX_IDW_TOOLBAR);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(bar, GWL_STYLE)), 0x50002800u);
    EXPECT_EQ(view.m_bar.GetBarStyle(), 0x2832u);
    EXPECT_GT(view.m_bar.Height(), 0);
    EXPECT_EQ(GetMenuItemCount(CommandBar_GetMenu(bar, 0)), 1);
    // The bar's list: a button, a separator, two buttons, with the bitmap's images in order.
    const struct {
        int id, image;
        BYTE style;
    } kButtons[] = {{ID_VIEW_ONLY, 0, TBSTYLE_BUTTON},
                    {0, 0, TBSTYLE_SEP},
                    {ID_BOTH, 1, TBSTYLE_BUTTON},
                    {ID_NOBODY, 2, TBSTYLE_BUTTON}};
    ASSERT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 4);
    for (int i = 0; i < 4; ++i) {
        TBBUTTON b{};
        ASSERT_TRUE(SendMessageW(bar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b)));
        EXPECT_EQ(b.idCommand, kButtons[i].id) << i;
        EXPECT_EQ(b.fsStyle, kButtons[i].style) << i;
        if (b.idCommand != 0) {
            EXPECT_EQ(b.iBitmap, kButtons[i].image) << i;
        }
    }
    // A click on a button is the view's command; a hidden one takes no click.
    auto click = [bar](int index) {
        RECT r{};
        if (!SendMessageW(bar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r))) return false;
        LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        SendMessageW(bar, WM_LBUTTONDOWN, 1, at);
        SendMessageW(bar, WM_LBUTTONUP, 0, at);
        return true;
    };
    EXPECT_TRUE(click(0));
    EXPECT_TRUE(view.m_bar.HideButton(ID_VIEW_ONLY));
    EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONHIDDEN, ID_VIEW_ONLY, 0));
    EXPECT_FALSE(click(0));
    EXPECT_TRUE(click(2));
    EXPECT_EQ(g_heard, (std::vector<std::string>{"view", "view both"}));
    // A bar resource that is not there adds nothing.
    EXPECT_FALSE(view.m_bar.LoadToolBar(IDD_AFXFORM));
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 4);
}

}  // namespace
