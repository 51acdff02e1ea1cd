// The list view under the display's own pointer and keys (xdotool): a press and a quick second
// one reach its parent as NM_CLICK and NM_DBLCLK; a long list scrolls by the keys, the wheel and
// its scroll bars; a cell's text stays inside its column; the header is pressable or flat.
#include <string>
#include <thread>
#include <vector>

#include "../user/pointer_fixture.h"
#include "host/win32.h"
#include "support/shown_window.h"
#include "support/wait.h"

namespace {

using testing_support::PumpUntil;

class ListViewTest : public PointerTest {
protected:
    static constexpr int kListId = 7;

    void TearDown() override {
        if (parent_ != 0) DestroyWindow(parent_);
        PointerTest::TearDown();
    }
    // A top-level window of w x h at kLeft, kTop holding a report list of the same size with
    // the columns given (heading, width) and `rows` items, "Record N" in the first column and
    // "S N" in each other.
    HWND MakeList(DWORD style, int w, int h,
                  const std::vector<std::pair<const char16_t*, int>>& columns, int rows) {
        parent_ = Window(u"ListParent", 0, 0);
        if (parent_ == 0) return 0;
        SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeysToFocus));
        SetWindowPos(parent_, HWND_TOPMOST, 0, 0, w, h, SWP_NOMOVE);
        HWND list =
            CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, 0, 0,
                            w, h, parent_, kListId, 0, nullptr);
        for (size_t i = 0; i < columns.size(); ++i) {
            LVCOLUMNW c{};
            c.mask = LVCF_TEXT | LVCF_WIDTH;
            c.pszText = const_cast<LPWSTR>(columns[i].first);
            c.cx = columns[i].second;
            SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
        }
        for (int r = 0; r < rows; ++r) {
            std::u16string text = u"Record " + Number(r);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = r;
            item.pszText = text.data();
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            for (size_t k = 1; k < columns.size(); ++k) {
                std::u16string sub = u"S " + Number(r);
                item.iSubItem = static_cast<int>(k);
                item.pszText = sub.data();
                SendMessageW(list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
            }
        }
        UpdateWindow(list);
        return list;
    }
    static std::u16string Number(int n) {
        std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }
    // Keys come to the top-level window; as a dialog does, it passes them on to the focus.
    static LRESULT CALLBACK KeysToFocus(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        HWND focus = GetFocus();
        if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && focus != 0 && focus != hwnd)
            return SendMessageW(focus, msg, wp, lp);
        return RecordProc(hwnd, msg, wp, lp);
    }
    // Runs xdotool with these words while serving this thread's messages, until `done` holds.
    template <class F>
    static bool DriveUntil(std::vector<std::string> words, F done) {
        words.insert(words.begin(), "xdotool");
        std::thread driver([words] { testing_support::RunProcess(words); });
        const bool ok = PumpUntil(done);
        driver.join();
        return ok;
    }
    // The rows in view as hostctl ctl tells them: "in view: items A to B".
    std::string InView() const {
        std::string text;
        if (!host::DescribeControl(parent_, kListId, text)) return "";
        const size_t at = text.find("in view: ");
        return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    }
    static std::string Rows(int first, int last) {
        return "in view: items " + std::to_string(first) + " to " + std::to_string(last);
    }
    static int Focused(HWND list) {
        return static_cast<int>(
            SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    }

    HWND parent_ = 0;
};

TEST_F(ListViewTest, TellsItsParentOfClicksFromTheDisplay) {
    HWND parent = Window(u"ListParent", 0, 0);
    ASSERT_NE(parent, 0u);
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 60,
                                60, parent, 7, 0, nullptr);
    ASSERT_NE(list, 0u);
    Drive(At(30, 30) + Twice("1"), 2);
    const std::vector<Seen> expected = {{parent, static_cast<UINT>(NM_CLICK)},
                                        {parent, static_cast<UINT>(NM_DBLCLK)}};
    EXPECT_EQ(g_seen, expected);
    DestroyWindow(parent);
}

// A log of 150 records in a list too small for them and for its columns: Page Down reaches the
// 100th record, and so do presses on the scroll bar's track, whose arrows point the ways they
// scroll; the arrows, Home, End and the wheel scroll as the platform's list does, and the
// horizontal bar scrolls the columns.
TEST_F(ListViewTest, LongListScrollsByKeysWheelAndScrollBarsFromTheDisplay) {
    constexpr int kW = 180, kH = 160, kRows = 150;
    HWND list = MakeList(LVS_SINGLESEL | WS_BORDER, kW, kH,
                         {{u"Date", 80}, {u"Number", 80}, {u"Sent", 80}}, kRows);
    ASSERT_NE(list, 0u);
    const int page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(page, 2);
    ASSERT_LT(page, 20);
    EXPECT_EQ(InView(), Rows(0, page - 1));
    // The vertical bar's arrows point up and down: the black glyph's first row is its point (one
    // pixel) in the up arrow and its base (seven) in the down arrow.
    const COLORREF black = GetSysColor(COLOR_BTNTEXT);
    testing_support::ShownWindow shown;
    shown.window = list;
    auto glyphRows = [&](int top) {
        std::vector<int> rows;
        // Inside the button's raised edge, whose bottom and right lines are black too.
        for (int y = top + 2; y < top + 14; ++y) {
            const RECT line{shown.origin.left + kW - 2 - 14, shown.origin.top + y,
                            shown.origin.left + kW - 2 - 2, shown.origin.top + y + 1};
            if (int n = shown.Count(line, black)) rows.push_back(n);
        }
        return rows;
    };
    const std::vector<int> pointUp = {1, 3, 5, 7}, pointDown = {7, 5, 3, 1};
    std::vector<int> up, down;
    EXPECT_TRUE(PumpUntil([&] {
        if (!shown.Read()) return false;
        up = glyphRows(2);
        down = glyphRows(kH - 2 - 16 - 16);
        return up == pointUp && down == pointDown;
    })) << testing::PrintToString(up)
        << " " << testing::PrintToString(down);

    // A press on the first row gives the list the keys; then Page Down, page by page: the first
    // goes to the last row in view, each after it a page on, the focus kept in view.
    ASSERT_TRUE(DriveUntil(At(40, 30) + Once("1"), [&] { return Focused(list) >= 0; }));
    const int first = Focused(list);
    int presses = 0;
    int focus = first;
    while (focus < 99) {
        ++presses;
        focus = focus < page - 1 ? page - 1 : focus + page - 1;
    }
    const std::string window = std::to_string(list);
    std::vector<std::string> keys = {"key", "--window", window, "--delay", "30"};
    for (int i = 0; i < presses; ++i) keys.push_back("Next");
    EXPECT_TRUE(DriveUntil(keys, [&] { return Focused(list) == focus; }))
        << "focus at " << Focused(list) << ", not " << focus;
    EXPECT_EQ(InView(), Rows(focus - page + 1, focus));
    // The rest, each from where the one before left it.
    const struct {
        const char* key;
        int focus, top;
    } moves[] = {{"Prior", focus - page + 1, focus - page + 1},
                 {"Up", focus - page, focus - page},
                 {"End", kRows - 1, kRows - page},
                 {"Home", 0, 0},
                 {"Down", 1, 0}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.key);
        EXPECT_TRUE(DriveUntil({"key", "--window", window, m.key},
                               [&] { return Focused(list) == m.focus; }))
            << "focus at " << Focused(list);
        EXPECT_EQ(InView(), Rows(m.top, m.top + page - 1));
    }

    // The wheel: three rows a notch, down and back up.
    EXPECT_TRUE(DriveUntil(At(40, 60) + Once("5"), [&] { return InView() == Rows(3, page + 2); }))
        << InView();
    EXPECT_TRUE(DriveUntil(Once("4"), [&] { return InView() == Rows(0, page - 1); })) << InView();

    // The vertical bar at the right, inside the border, above the horizontal one: its down
    // arrow scrolls a row, its track below the thumb a page, until the 100th record shows.
    const int barX = kW - 2 - 8, downY = kH - 2 - 16 - 8;
    EXPECT_TRUE(DriveUntil(At(barX, downY) + Once("1"), [&] { return InView() == Rows(1, page); }))
        << InView();
    int top = 1;
    while (top + page - 1 < 99) {
        const int next = std::min(top + page, kRows - page);
        EXPECT_TRUE(DriveUntil(At(barX, downY - 16) + Once("1"),
                               [&] { return InView() == Rows(next, next + page - 1); }))
            << InView() << ", not from " << next;
        if (InView() != Rows(next, next + page - 1)) break;
        top = next;
    }
    EXPECT_LE(top, 99);
    EXPECT_GE(top + page - 1, 99);
    EXPECT_EQ(Focused(list), 1);  // scrolling leaves the focus where it was

    // The horizontal bar: its right arrow scrolls the columns to the left.
    RECT before{}, after{};
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&before));
    EXPECT_TRUE(DriveUntil(At(kW - 2 - 16 - 8, kH - 2 - 8) + Once("1"),
                           [&] {
                               SendMessageW(list, LVM_GETITEMRECT, 0,
                                            reinterpret_cast<LPARAM>(&after));
                               return after.left < before.left;
                           }))
        << "the columns stayed at " << before.left;
}

// A cell shows what fits of its text inside its column: nothing of a long first column's text
// reaches the empty column beside it, and its last pixels are the ellipsis', not cut letters.
TEST_F(ListViewTest, CellTextStaysInsideItsColumnFromTheDisplay) {
    HWND list = MakeList(0, 170, 60, {{u"Date", 60}, {u"Empty", 100}}, 0);
    ASSERT_NE(list, 0u);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<LPWSTR>(u"WWWWWWWWWWWWWWWWWWWWWWWW");
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    RECT row{};
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    const COLORREF white = GetSysColor(COLOR_WINDOW);
    testing_support::ShownWindow shown;
    shown.window = list;
    int inFirst = 0, inSecond = 0;
    ASSERT_TRUE(PumpUntil([&] {
        if (!shown.Read()) return false;
        const int left = shown.origin.left, top = shown.origin.top;
        inFirst = shown.Count({left, top + row.top, left + 60, top + row.bottom}, white, true);
        inSecond =
            shown.Count({left + 60, top + row.top, left + 160, top + row.bottom}, white, true);
        return inFirst > 20;
    })) << "the first column shows "
        << inFirst << " pixels of text";
    EXPECT_EQ(inSecond, 0) << "the text runs into the next column";
}

// The header's columns: raised buttons that a press sorts by, or flat with LVS_NOSORTHEADER,
// where a press tells the parent nothing.
TEST_F(ListViewTest, HeaderIsPressableOrFlatFromTheDisplay) {
    const struct {
        DWORD style;
        bool buttons;
    } cases[] = {{0, true}, {LVS_NOSORTHEADER, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons ? "sort header" : "LVS_NOSORTHEADER");
        g_seen.clear();
        HWND list = MakeList(c.style, 160, 60, {{u"Date", 60}, {u"Number", 60}}, 1);
        ASSERT_NE(list, 0u);
        // The raised edge's white line along the top of the header.
        testing_support::ShownWindow shown;
        shown.window = list;
        int highlight = -1;
        ASSERT_TRUE(PumpUntil([&] {
            if (!shown.Read()) return false;
            const RECT& o = shown.origin;
            highlight = shown.Count({o.left + 2, o.top, o.left + 58, o.top + 1},
                                    GetSysColor(COLOR_BTNHIGHLIGHT));
            // Drawn: the header's face is there.
            return shown.Count({o.left + 2, o.top + 3, o.left + 58, o.top + 4},
                               GetSysColor(COLOR_BTNFACE)) > 10;
        }));
        EXPECT_EQ(highlight > 40, c.buttons) << highlight << " white pixels on the header's top";
        // A press on the second column's heading, then one on the row to see that the presses
        // are in.
        Drive(At(90, 5) + Once("1") + At(90, 28) + Once("1"), c.buttons ? 2 : 1);
        std::vector<UINT> codes;
        for (const Seen& s : g_seen) codes.push_back(s.msg);
        const std::vector<UINT> expected =
            c.buttons
                ? std::vector<UINT>{static_cast<UINT>(LVN_COLUMNCLICK), static_cast<UINT>(NM_CLICK)}
                : std::vector<UINT>{static_cast<UINT>(NM_CLICK)};
        EXPECT_EQ(codes, expected);
        DestroyWindow(parent_);
        parent_ = 0;
    }
}

}  // namespace
