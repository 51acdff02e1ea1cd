// Drawing objects of the framework (they delete what they hold, temporaries never do), a
// control choosing its own colours and font through the reflected colour message, and the map
// entries that unpack the pointer and placement messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "afx_support.h"
#include "modules/afxtest_ids.h"
#include "support/device_fixture.h"

namespace {

constexpr COLORREF kPurple = RGB(128, 0, 128);

// A static that draws itself underlined in purple, as a link does.
class CPurpleStatic : public CStatic {
public:
    int colourAsks = 0;
    UINT lastKind = 99;

protected:
    HBRUSH CtlColor(CDC* dc, UINT kind) {
        ++colourAsks;
        lastKind = kind;
        if (font_.GetSafeHandle() == 0) {
            AFX_LOGFONT lf{};
            CFont::FromHandle(static_cast<HFONT>(SendMessage(WM_GETFONT)))->GetLogFont(&lf);
            lf.lfUnderline = TRUE;
            font_.CreateFontIndirect(&lf);
        }
        dc->SelectObject(&font_);
        dc->SetTextColor(kPurple);
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    DECLARE_MESSAGE_MAP()

private:
    CFont font_;
};

BEGIN_MESSAGE_MAP(CPurpleStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

// A window that records what its map entries unpacked.
class CHeardWnd : public CWnd {
public:
    CPoint hit{-1, -1}, moved{-1, -1}, menuAt{-1, -1};
    HWND cursorWnd = 0, menuWnd = 0;
    UINT cursorHit = 0, cursorMessage = 0;

protected:
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
        cursorWnd = wnd != nullptr ? wnd->m_hWnd : 0;
        cursorHit = hitTest;
        cursorMessage = message;
        return TRUE;
    }
    LRESULT OnNcHitTest(CPoint point) {
        hit = point;
        return HTCLIENT;
    }
    void OnMove(int x, int y) { moved = CPoint(x, y); }
    void OnContextMenu(CWnd* wnd, CPoint point) {
        menuWnd = wnd != nullptr ? wnd->m_hWnd : 0;
        menuAt = point;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHeardWnd, CWnd)
ON_WM_SETCURSOR()
ON_WM_NCHITTEST()
ON_WM_MOVE()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

class AfxGdiTest : public testing_support::ModulePathTest {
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
    HMODULE module_ = 0;
};

// The longest run along a row of a window's picture of pixels tinted purple (text is drawn
// smoothed, so its edges mix with the background), over all its rows.
int LongestPurpleRun(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    HDC dc = GetDC(hwnd);
    int longest = 0;
    for (int y = 0; y < rc.bottom; ++y) {
        int run = 0;
        for (int x = 0; x < rc.right; ++x) {
            COLORREF p = GetPixel(dc, x, y);
            bool purple = GetRValue(p) > GetGValue(p) + 30 && GetBValue(p) > GetGValue(p) + 30;
            run = purple ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    ReleaseDC(hwnd, dc);
    return longest;
}

TEST_F(AfxGdiTest, ObjectsDeleteWhatTheyHoldAndTemporariesDoNot) {
    AFX_LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfWeight = FW_BOLD;
    HFONT kept;
    {
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        EXPECT_FALSE(font.CreateFontIndirect(&lf));  // it holds one already
        AFX_LOGFONT back{};
        EXPECT_EQ(font.GetLogFont(&back), static_cast<int>(sizeof back));
        EXPECT_EQ(back.lfWeight, FW_BOLD);
        kept = font;
        // A temporary for the handle is not the owner.
        CFont* temporary = CFont::FromHandle(kept);
        ASSERT_NE(temporary, nullptr);
        EXPECT_NE(temporary, &font);
        EXPECT_EQ(CFont::FromHandle(kept), temporary);
    }
    AFX_LOGFONT gone{};
    EXPECT_EQ(GetObjectW(kept, sizeof(LOGFONTW), &gone), 0);

    HFONT detached;
    {
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        detached = static_cast<HFONT>(font.Detach());
    }
    LOGFONTW stays{};
    EXPECT_EQ(GetObjectW(detached, sizeof stays, &stays), static_cast<int>(sizeof stays));
    DeleteObject(detached);

    CPalette halftone;
    ASSERT_TRUE(halftone.CreateHalftonePalette(nullptr));
    EXPECT_EQ(halftone.GetEntryCount(), 256);
    PALETTEENTRY entry{};
    EXPECT_EQ(halftone.GetPaletteEntries(255, 1, &entry), 1u);
    EXPECT_EQ(halftone.GetRuntimeClass(), RUNTIME_CLASS(CPalette));
    EXPECT_TRUE(halftone.IsKindOf(RUNTIME_CLASS(CGdiObject)));
}

// The parent's colour message reaches the control's own map: its font and colour are what the
// static draws with; the plain static beside it keeps the parent's.
TEST_F(AfxGdiTest, ReflectedColourMessageLetsTheControlChoose) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_AFXLINK));
    CPurpleStatic link;
    ASSERT_TRUE(link.SubclassDlgItem(IDC_LINKTEXT, &dialog));
    dialog.ShowWindow(SW_SHOW);
    link.Invalidate();
    link.UpdateWindow();
    EXPECT_GE(link.colourAsks, 1);
    EXPECT_EQ(link.lastKind, static_cast<UINT>(CTLCOLOR_STATIC));
    // Text in purple, and its underline: a run longer than any letter is wide.
    EXPECT_GE(LongestPurpleRun(link.m_hWnd), 30);
    HWND plain = ::GetDlgItem(dialog.m_hWnd, IDC_PLAINTEXT);
    ::InvalidateRect(plain, nullptr, TRUE);
    ::UpdateWindow(plain);
    EXPECT_EQ(LongestPurpleRun(plain), 0);
    dialog.DestroyWindow();
}

TEST_F(AfxGdiTest, PointerAndPlacementEntriesUnpackTheirParameters) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"AfxHeard";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"AfxHeard", u"", WS_POPUP, 0, 0, 50, 50, 0, 0, 0, nullptr);
    ASSERT_NE(hwnd, 0u);
    CHeardWnd heard;
    ASSERT_TRUE(heard.SubclassWindow(hwnd));
    EXPECT_EQ(heard.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(-5, 300)), HTCLIENT);
    EXPECT_EQ(heard.hit.x, -5);
    EXPECT_EQ(heard.hit.y, 300);
    EXPECT_EQ(heard.SendMessage(WM_SETCURSOR, hwnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
    EXPECT_EQ(heard.cursorWnd, hwnd);
    EXPECT_EQ(heard.cursorHit, static_cast<UINT>(HTCLIENT));
    EXPECT_EQ(heard.cursorMessage, static_cast<UINT>(WM_MOUSEMOVE));
    heard.MoveWindow(100, 120, 50, 50);
    EXPECT_EQ(heard.moved.x, 100);
    EXPECT_EQ(heard.moved.y, 120);
    heard.SendMessage(WM_CONTEXTMENU, hwnd, MAKELPARAM(7, 9));
    EXPECT_EQ(heard.menuWnd, hwnd);
    EXPECT_EQ(heard.menuAt.x, 7);
    EXPECT_EQ(heard.menuAt.y, 9);
    heard.DestroyWindow();
}

}  // namespace
