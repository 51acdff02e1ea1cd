// The framework's bitmap button and tool tips on a dialog of the test module: the button shows
// the bitmap of its state (up, pressed, focused, disabled) as the dialog's owner drawing asks,
// loads by name and number, and sizes itself to its bitmap; the tool tips keep the tools' texts.
#include <gtest/gtest.h>

#include <string>

#include "afx_support.h"
#include "modules/afxtest_ids.h"
#include "support/device_fixture.h"

namespace {

using afx_testing::Utf8;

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

class AfxBitmapButtonTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        ModulePathTest::SetUp();
        module_ = LoadLibraryW(u"AfxTest.dll");
        ASSERT_NE(module_, 0u);
        AfxSetResourceHandle(module_);
    }
    void TearDown() override {
        AfxSetResourceHandle(0);
        if (module_ != 0) FreeLibrary(module_);
        ModulePathTest::TearDown();
    }
    // The colour the button shows now, once its pending paint is done.
    static COLORREF Shown(HWND button) {
        UpdateWindow(button);
        HDC dc = GetDC(button);
        COLORREF c = GetPixel(dc, 3, 3);
        ReleaseDC(button, dc);
        return c;
    }
    HMODULE module_ = 0;
};

constexpr COLORREF kUp = RGB(255, 0, 0), kDown = RGB(0, 255, 0), kFocus = RGB(0, 0, 255),
                   kDisabled = RGB(128, 128, 128);

TEST_F(AfxBitmapButtonTest, EachStateShowsItsBitmap) {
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

TEST_F(AfxBitmapButtonTest, ToolTipsKeepTheirToolsTexts) {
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
