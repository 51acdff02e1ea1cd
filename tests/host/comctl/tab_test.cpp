// The tab control driven by its messages, the mouse and the keyboard: items in both text forms,
// the selection, the parent's say over a change the user makes, and where the tabs lie in one
// row or, with TCS_MULTILINE, in several.
#include <algorithm>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/top_window.h"

namespace {

std::vector<UINT> g_notices;

std::vector<LONG> Sides(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

bool g_refuse = false;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NOTIFY) {
        const auto* head = reinterpret_cast<const NMHDR*>(lp);
        if (head->idFrom == 1001) {
            g_notices.push_back(head->code);
            return head->code == TCN_SELCHANGING && g_refuse;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class TabTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        parent_ = testing_support::MakeWindow(u"TabParent", ParentProc, u"tabs",
                                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200);
        ASSERT_NE(parent_, 0u);
        tab_ = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10,
                               280, 150, parent_, static_cast<HMENU>(1001), 0, nullptr);
        ASSERT_NE(tab_, 0u);
        g_notices.clear();
        g_refuse = false;
    }
    void TearDown() override {
        if (parent_ != 0) DestroyWindow(parent_);
        UnregisterClassW(u"TabParent", 0);
        DeviceTest::TearDown();
    }

    // The fixture's control replaced by one of the style and width given.
    void Remake(DWORD style, int width) {
        DestroyWindow(tab_);
        tab_ = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
                               10, 10, width, 150, parent_, static_cast<HMENU>(1001), 0, nullptr);
        ASSERT_NE(tab_, 0u);
    }
    std::vector<RECT> Rects() {
        std::vector<RECT> rects(SendMessageW(tab_, TCM_GETITEMCOUNT, 0, 0));
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_TRUE(
                SendMessageW(tab_, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&rects[i])));
        return rects;
    }
    int Rows() { return static_cast<int>(SendMessageW(tab_, TCM_GETROWCOUNT, 0, 0)); }

    void Insert(int at, const char16_t* text, LPARAM data) {
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = const_cast<LPWSTR>(text);
        item.lParam = data;
        EXPECT_EQ(SendMessageW(tab_, TCM_INSERTITEMW, at, reinterpret_cast<LPARAM>(&item)), at);
    }

    // A click in the middle of tab `index`.
    void Click(int index) {
        RECT r{};
        ASSERT_TRUE(SendMessageW(tab_, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
        SendMessageW(tab_, WM_LBUTTONDOWN, 0,
                     MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        SendMessageW(tab_, WM_LBUTTONUP, 0,
                     MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    HWND parent_ = 0;
    HWND tab_ = 0;
};

TEST_F(TabTest, ItemsKeepTheirTextsAndValuesInBothForms) {
    EXPECT_EQ(SendMessageW(tab_, TCM_GETCURSEL, 0, 0), -1);
    Insert(0, u"Settings", 10);
    TCITEMA narrow{};
    narrow.mask = TCIF_TEXT | TCIF_PARAM;
    narrow.pszText = const_cast<LPSTR>(
        "S\xe9"
        "curit\xe9");
    narrow.lParam = 20;
    EXPECT_EQ(SendMessageA(tab_, TCM_INSERTITEMA, 5, reinterpret_cast<LPARAM>(&narrow)), 1);
    Insert(0, u"First", 30);  // before the selected tab, which stays selected
    EXPECT_EQ(SendMessageW(tab_, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(tab_, TCM_GETCURSEL, 0, 0), 1);

    WCHAR text[32] = {};
    TCITEMW wide{};
    wide.mask = TCIF_TEXT | TCIF_PARAM;
    wide.pszText = text;
    wide.cchTextMax = 32;
    ASSERT_TRUE(SendMessageW(tab_, TCM_GETITEMW, 2, reinterpret_cast<LPARAM>(&wide)));
    EXPECT_EQ(std::u16string(text), u"S\u00e9curit\u00e9");
    EXPECT_EQ(wide.lParam, 20);
    char back[4] = {};
    narrow = {};
    narrow.mask = TCIF_TEXT;
    narrow.pszText = back;
    narrow.cchTextMax = sizeof back;  // cut to fit, closed with a zero
    ASSERT_TRUE(SendMessageA(tab_, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&narrow)));
    EXPECT_EQ(std::string(back), "Set");
    EXPECT_FALSE(SendMessageW(tab_, TCM_GETITEMW, 3, reinterpret_cast<LPARAM>(&wide)));

    // Deleting the tab before the selected one keeps the same tab selected.
    EXPECT_TRUE(SendMessageW(tab_, TCM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessageW(tab_, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(SendMessageW(tab_, TCM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(tab_, TCM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(tab_, TCM_GETCURSEL, 0, 0), -1);
}

TEST_F(TabTest, TheUserChangesTheSelectionAndTheParentMayRefuse) {
    Insert(0, u"Tests", 0);
    Insert(1, u"Recommendation", 0);
    Insert(2, u"Third", 0);

    // The program's own selection tells nobody.
    EXPECT_EQ(SendMessageW(tab_, TCM_SETCURSEL, 2, 0), 0);
    EXPECT_EQ(SendMessageW(tab_, TCM_SETCURSEL, 7, 0), -1);
    EXPECT_EQ(SendMessageW(tab_, TCM_SETCURSEL, 0, 0), 2);
    EXPECT_TRUE(g_notices.empty());

    Click(1);
    EXPECT_EQ(SendMessageW(tab_, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(g_notices, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_EQ(GetFocus(), tab_);

    g_notices.clear();
    Click(1);  // the selected tab again: nothing to tell
    EXPECT_TRUE(g_notices.empty());

    g_refuse = true;
    Click(2);
    EXPECT_EQ(SendMessageW(tab_, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(g_notices, (std::vector<UINT>{TCN_SELCHANGING}));

    g_refuse = false;
    g_notices.clear();
    SendMessageW(tab_, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(tab_, WM_KEYDOWN, VK_RIGHT, 0);  // already at the last tab
    EXPECT_EQ(SendMessageW(tab_, TCM_GETCURSEL, 0, 0), 2);
    SendMessageW(tab_, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(SendMessageW(tab_, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(g_notices.size(), 4u);

    // The page area lies inside the frame, below the row of tabs.
    RECT page{0, 0, 280, 150};
    SendMessageW(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    RECT first{};
    SendMessageW(tab_, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    EXPECT_GT(page.top, first.bottom);
    EXPECT_GT(page.left, 0);
    EXPECT_LT(page.right, 280);
}

const char16_t* const kNames[] = {u"Dial-up", u"Server",   u"About",         u"Diagnostics",
                                  u"Status",  u"Proxy",    u"Configuration", u"Security",
                                  u"Trace",   u"Data Log", u"Network Log"};

// Tabs that fit lie alike with and without TCS_MULTILINE, in one row; without it, tabs that do
// not fit stay in that row and run on past the right edge.
TEST_F(TabTest, TabsThatFitAndSingleLineTabsKeepOneRow) {
    for (int i = 0; i < 3; ++i) Insert(i, kNames[i], 0);
    const auto single = Rects();
    RECT page{0, 0, 280, 150};
    SendMessageW(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    Remake(TCS_MULTILINE, 280);
    for (int i = 0; i < 3; ++i) Insert(i, kNames[i], 0);
    EXPECT_EQ(Rows(), 1);
    const auto multi = Rects();
    for (size_t i = 0; i < single.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Sides(single[i]), Sides(multi[i]));
        EXPECT_EQ(single[i].top, single[0].top);
    }
    RECT multiPage{0, 0, 280, 150};
    SendMessageW(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&multiPage));
    EXPECT_EQ(Sides(page), Sides(multiPage));

    Remake(0, 160);
    for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i) Insert(i, kNames[i], 0);
    EXPECT_EQ(Rows(), 1);
    const auto cut = Rects();
    for (size_t i = 1; i < cut.size(); ++i) {
        EXPECT_EQ(cut[i].top, cut[0].top);
        EXPECT_EQ(cut[i].left, cut[i - 1].right);
    }
    EXPECT_GT(cut.back().right, 160);
}

// A multi-line control narrower than its tabs: every tab lies inside it, in rows of equal
// height; a tab's middle hits that tab; the selected tab's row is the one next to the page, and
// choosing a tab of another row turns the rows round in their order; the page lies below them.
TEST_F(TabTest, MultiLineTabsWrapAndTheSelectedRowMeetsThePage) {
    Remake(TCS_MULTILINE, 160);
    for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i) Insert(i, kNames[i], 0);
    const int rows = Rows();
    ASSERT_GE(rows, 3);
    const int height = Rects()[0].bottom - Rects()[0].top;

    // Each tab's row counted from the page, with the first tab selected: its place in the order.
    std::vector<int> order;
    for (const RECT& r : Rects()) order.push_back((Rects()[0].bottom - r.bottom) / height);
    EXPECT_EQ(*std::max_element(order.begin(), order.end()), rows - 1);

    // Every tab in turn, from the last, then the first again.
    std::vector<int> chosen;
    for (int i = static_cast<int>(std::size(kNames)) - 1; i >= 0; --i) chosen.push_back(i);
    chosen.push_back(0);
    for (int pick : chosen) {
        SCOPED_TRACE(pick);
        Click(pick);
        ASSERT_EQ(SendMessageW(tab_, TCM_GETCURSEL, 0, 0), pick);
        EXPECT_EQ(Rows(), rows);
        const auto rects = Rects();
        RECT page{0, 0, 160, 150};
        SendMessageW(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
        for (size_t i = 0; i < rects.size(); ++i) {
            SCOPED_TRACE(i);
            const RECT& r = rects[i];
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, 160);
            EXPECT_GE(r.top, 0);
            EXPECT_EQ(r.bottom - r.top, height);
            EXPECT_LT(r.bottom, page.top);
            const int fromPage = (rects[pick].bottom - r.bottom) / height;
            EXPECT_EQ(fromPage, (order[i] - order[pick] + rows) % rows);
            TCHITTESTINFO hit{{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 0};
            EXPECT_EQ(SendMessageW(tab_, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)),
                      static_cast<LRESULT>(i));
            EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_ONITEM));
        }
        // Room for every row above the page.
        const auto top = std::min_element(
            rects.begin(), rects.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
        EXPECT_GE(page.top - top->top, rows * height);
        TCHITTESTINFO below{{80, page.top + 10}, 0};
        EXPECT_EQ(SendMessageW(tab_, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&below)), -1);
        EXPECT_EQ(below.flags, static_cast<UINT>(TCHT_NOWHERE));
    }
}

}  // namespace
