// The tab control ("SysTabControl32"): a row of tabs, each with a text and the caller's value,
// one of them selected, drawn in the classic look above a raised page frame. The pages
// themselves are the parent's windows, shown and hidden by the parent on TCN_SELCHANGE.
//
// With TCS_MULTILINE, tabs that do not fit wrap into further rows, each row then stretched to
// the control's width; the row holding the selected tab is the one next to the page, the others
// above it in turn, so selecting a tab of another row rotates the rows. Without it the tabs stay
// in one row and those past the right edge are cut off there, with no scroll arrows: the keys
// and TCM_SETCURSEL still reach them.
//
// A click on another tab asks the parent with TCN_SELCHANGING (a non-zero answer keeps the
// selection), selects it and tells the parent with TCN_SELCHANGE; TCM_SETCURSEL selects
// without telling anyone, as the platform's does. Left and Right move the selection alike.
#include "comctl/comctl.h"
#include "user/controls/controls.h"
#include "util/codepage.h"

namespace host::win {
namespace {

struct Tab {
    std::u16string text;
    LPARAM data = 0;
    int image = -1;
};

struct TabState {
    HFONT font = 0;
    std::vector<Tab> tabs;
    int selected = -1;
};

constexpr int kPadding = 6;  // on either side of a tab's text

int TabHeight(const TabState& s) {
    return LineHeight(s.font) + 6;
}

int Count(const TabState& s) {
    return static_cast<int>(s.tabs.size());
}

// Where the tabs lie: each tab's rectangle, and how many rows they take.
struct Layout {
    std::vector<RECT> rects;
    int rows = 1;
};

// Each tab is as wide as its text. A row holds the tabs that fit between two pixels from either
// edge (a tab wider than that has a row to itself); several rows are stretched to fill it.
Layout TabLayout(HWND hwnd, const TabState& s) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int right = client.right - 2;
    const bool multiline = (GetWindowLongW(hwnd, GWL_STYLE) & TCS_MULTILINE) != 0;
    std::vector<int> rowOf, widths;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = s.font != 0 ? SelectObject(dc, s.font) : 0;
    int x = 2, row = 0;
    for (const auto& tab : s.tabs) {
        SIZE size{};
        GetTextExtentPoint32W(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &size);
        const int width = size.cx + 2 * kPadding;
        if (multiline && x > 2 && x + width > right) {
            ++row;
            x = 2;
        }
        rowOf.push_back(row);
        widths.push_back(width);
        x += width;
    }
    if (old != 0) SelectObject(dc, old);
    ReleaseDC(hwnd, dc);

    Layout out;
    out.rows = row + 1;
    const int count = Count(s);
    const int selectedRow = s.selected >= 0 && s.selected < count ? rowOf[s.selected] : 0;
    const int height = TabHeight(s);
    for (int first = 0; first < count;) {
        int end = first;
        int used = 0;
        while (end < count && rowOf[end] == rowOf[first]) used += widths[end++];
        // Each tab of a row of several takes its share of the room left, the last the rest.
        const int room = out.rows > 1 ? std::max(0, right - 2 - used) : 0;
        const int share = room / (end - first);
        // The selected tab's row is the lowest; the rows after it follow upwards, then the rows
        // before it, in their order.
        const int fromPage = (rowOf[first] - selectedRow + out.rows) % out.rows;
        const int top = 2 + (out.rows - 1 - fromPage) * height;
        int left = 2;
        for (int i = first; i < end; ++i) {
            const int width = widths[i] + (i + 1 == end ? room - share * (end - first - 1) : share);
            out.rects.push_back({left, top, left + width, top + height});
            left += width;
        }
        first = end;
    }
    return out;
}

// The top of the page frame, below every row.
int PageTop(const TabState& s, const Layout& layout) {
    return 2 + layout.rows * TabHeight(s);
}

// The tab at the point, or -1.
int HitTest(const Layout& layout, POINT at) {
    for (size_t i = 0; i < layout.rects.size(); ++i) {
        const RECT& r = layout.rects[i];
        if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

// Rows are drawn from the top down, each lower one over the foot of the one above; the selected
// tab, in the lowest row, stands two pixels taller and wider and joins the page below it.
void Paint(HWND hwnd, const TabState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH brush = ControlColours(hwnd, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &rc, brush);
    const Layout layout = TabLayout(hwnd, s);
    const int top = PageTop(s, layout);
    DrawEdge3d(dc, {rc.left, top, rc.right, rc.bottom}, true);
    HGDIOBJ old = s.font != 0 ? SelectObject(dc, s.font) : 0;
    SetBkMode(dc, TRANSPARENT);
    for (int rowTop = 2; rowTop < top; rowTop += TabHeight(s)) {
        for (size_t i = 0; i < layout.rects.size(); ++i) {
            if (layout.rects[i].top != rowTop) continue;
            RECT r = layout.rects[i];
            const bool selected = static_cast<int>(i) == s.selected;
            if (selected) r = {r.left - 2, r.top - 2, r.right + 2, top + 2};
            FillColour(dc, r, COLOR_BTNFACE);
            DrawEdge3d(dc, {r.left, r.top, r.right, r.bottom + 2}, true);
            if (selected)
                FillColour(dc, {r.left + 2, top - 1, r.right - 2, top + 2}, COLOR_BTNFACE);
            RECT label = layout.rects[i];
            const auto& text = s.tabs[i].text;
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            if (selected && GetFocus() == hwnd) {
                DrawFocusMark(dc,
                              {label.left + 2, label.top + 2, label.right - 2, label.bottom - 2});
            }
        }
    }
    if (old != 0) SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

// Selects `index` on the user's behalf: the parent may refuse, and hears of the change.
void Choose(HWND hwnd, TabState& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.tabs.size()) || index == s.selected) return;
    NMHDR head{};
    if (NotifyParentOf(hwnd, TCN_SELCHANGING, &head) != 0) return;
    s.selected = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParentOf(hwnd, TCN_SELCHANGE, &head);
}

template <class Item>
LRESULT SetTab(Tab& tab, const Item* item) {
    if (item == nullptr) return FALSE;
    if (item->mask & TCIF_TEXT) {
        if constexpr (std::is_same_v<Item, TCITEMA>) {
            tab.text = item->pszText ? AnsiToWide(item->pszText) : u"";
        } else {
            tab.text = item->pszText ? item->pszText : u"";
        }
    }
    if (item->mask & TCIF_PARAM) tab.data = item->lParam;
    if (item->mask & TCIF_IMAGE) tab.image = item->iImage;
    return TRUE;
}

template <class Item>
LRESULT GetTab(const Tab& tab, Item* item) {
    if (item == nullptr) return FALSE;
    if ((item->mask & TCIF_TEXT) && item->pszText != nullptr && item->cchTextMax > 0) {
        if constexpr (std::is_same_v<Item, TCITEMA>) {
            std::string narrow = WideToAnsi(tab.text);
            lstrcpynA(item->pszText, narrow.c_str(), item->cchTextMax);
        } else {
            lstrcpynW(item->pszText, tab.text.c_str(), item->cchTextMax);
        }
    }
    if (item->mask & TCIF_PARAM) item->lParam = tab.data;
    if (item->mask & TCIF_IMAGE) item->iImage = tab.image;
    return TRUE;
}

template <class Item>
LRESULT Insert(HWND hwnd, TabState& s, WPARAM where, const Item* item) {
    if (item == nullptr) return -1;
    Tab tab;
    SetTab(tab, item);
    const int at = std::clamp(static_cast<int>(where), 0, static_cast<int>(s.tabs.size()));
    s.tabs.insert(s.tabs.begin() + at, std::move(tab));
    if (s.selected < 0) {
        s.selected = 0;
    } else if (at <= s.selected) {
        ++s.selected;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return at;
}

// ---- The messages

bool Valid(const TabState& s, WPARAM i) {
    return static_cast<int>(i) >= 0 && static_cast<int>(i) < Count(s);
}

LRESULT OnPaint(HWND hwnd, TabState& s, UINT, WPARAM, LPARAM) {
    Paint(hwnd, s);
    return 0;
}

LRESULT OnGetDlgCode(HWND, TabState&, UINT, WPARAM, LPARAM) {
    return DLGC_WANTARROWS;
}

// WM_SETFOCUS and WM_KILLFOCUS: the focus mark comes and goes.
LRESULT OnFocus(HWND hwnd, TabState&, UINT, WPARAM, LPARAM) {
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

// A press (quick ones too) on a tab chooses it.
LRESULT OnButtonDown(HWND hwnd, TabState& s, UINT, WPARAM, LPARAM lp) {
    const int hit = HitTest(TabLayout(hwnd, s), {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    if (hit < 0) return 0;
    if (GetWindowLongW(hwnd, GWL_STYLE) & WS_TABSTOP) SetFocus(hwnd);
    Choose(hwnd, s, hit);
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, TabState& s, UINT, WPARAM wp, LPARAM) {
    if (wp == VK_LEFT) Choose(hwnd, s, s.selected - 1);
    if (wp == VK_RIGHT) Choose(hwnd, s, s.selected + 1);
    return 0;
}

LRESULT OnGetItemCount(HWND, TabState& s, UINT, WPARAM, LPARAM) {
    return Count(s);
}

template <class TcItem>
LRESULT OnInsertItem(HWND hwnd, TabState& s, UINT, WPARAM wp, LPARAM lp) {
    return Insert(hwnd, s, wp, reinterpret_cast<const TcItem*>(lp));
}

template <class TcItem>
LRESULT OnSetItem(HWND hwnd, TabState& s, UINT, WPARAM wp, LPARAM lp) {
    if (!Valid(s, wp)) return FALSE;
    LRESULT ok = SetTab(s.tabs[wp], reinterpret_cast<const TcItem*>(lp));
    InvalidateRect(hwnd, nullptr, TRUE);
    return ok;
}

template <class TcItem>
LRESULT OnGetItem(HWND, TabState& s, UINT, WPARAM wp, LPARAM lp) {
    return Valid(s, wp) ? GetTab(s.tabs[wp], reinterpret_cast<TcItem*>(lp)) : FALSE;
}

LRESULT OnDeleteItem(HWND hwnd, TabState& s, UINT, WPARAM wp, LPARAM) {
    if (!Valid(s, wp)) return FALSE;
    s.tabs.erase(s.tabs.begin() + static_cast<int>(wp));
    if (s.selected >= static_cast<int>(s.tabs.size()) || static_cast<int>(wp) == s.selected)
        s.selected = s.tabs.empty() ? -1 : 0;
    else if (static_cast<int>(wp) < s.selected)
        --s.selected;
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnDeleteAllItems(HWND hwnd, TabState& s, UINT, WPARAM, LPARAM) {
    s.tabs.clear();
    s.selected = -1;
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// TCM_GETCURSEL and TCM_GETCURFOCUS: the focus is on the selected tab.
LRESULT OnGetSelection(HWND, TabState& s, UINT, WPARAM, LPARAM) {
    return s.selected;
}

// TCM_SETCURSEL (answers the tab selected before) and TCM_SETCURFOCUS (answers 0).
LRESULT OnSetSelection(HWND hwnd, TabState& s, UINT msg, WPARAM wp, LPARAM) {
    if (!Valid(s, wp)) return -1;
    const int old = s.selected;
    s.selected = static_cast<int>(wp);
    InvalidateRect(hwnd, nullptr, TRUE);
    return msg == TCM_SETCURSEL ? old : 0;
}

LRESULT OnGetItemRect(HWND hwnd, TabState& s, UINT, WPARAM wp, LPARAM lp) {
    auto* out = reinterpret_cast<RECT*>(lp);
    if (!Valid(s, wp) || out == nullptr) return FALSE;
    *out = TabLayout(hwnd, s).rects[wp];
    return TRUE;
}

LRESULT OnHitTest(HWND hwnd, TabState& s, UINT, WPARAM, LPARAM lp) {
    auto* info = reinterpret_cast<TCHITTESTINFO*>(lp);
    if (info == nullptr) return -1;
    const int hit = HitTest(TabLayout(hwnd, s), info->pt);
    info->flags = hit < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
    return hit;
}

LRESULT OnGetRowCount(HWND hwnd, TabState& s, UINT, WPARAM, LPARAM) {
    return TabLayout(hwnd, s).rows;
}

// Between the window's rectangle and the page area inside the frame, below every row.
LRESULT OnAdjustRect(HWND hwnd, TabState& s, UINT, WPARAM wp, LPARAM lp) {
    auto* rc = reinterpret_cast<RECT*>(lp);
    if (rc == nullptr) return 0;
    const int top = PageTop(s, TabLayout(hwnd, s));
    if (wp) {
        rc->left -= 2;
        rc->right += 2;
        rc->top -= top + 2;
        rc->bottom += 2;
    } else {
        rc->left += 2;
        rc->right -= 2;
        rc->top += top + 2;
        rc->bottom -= 2;
    }
    return 0;
}

constexpr MessageHandler<TabState> kMessages[] = {
    {WM_NCDESTROY, &DropState<TabState>},
    {WM_PAINT, &OnPaint},
    {WM_GETDLGCODE, &OnGetDlgCode},
    {WM_SETFOCUS, &OnFocus},
    {WM_KILLFOCUS, &OnFocus},
    {WM_LBUTTONDOWN, &OnButtonDown},
    {WM_LBUTTONDBLCLK, &OnButtonDown},
    {WM_KEYDOWN, &OnKeyDown},
    {TCM_GETITEMCOUNT, &OnGetItemCount},
    {TCM_INSERTITEMW, &OnInsertItem<TCITEMW>},
    {TCM_INSERTITEMA, &OnInsertItem<TCITEMA>},
    {TCM_SETITEMW, &OnSetItem<TCITEMW>},
    {TCM_SETITEMA, &OnSetItem<TCITEMA>},
    {TCM_GETITEMW, &OnGetItem<TCITEMW>},
    {TCM_GETITEMA, &OnGetItem<TCITEMA>},
    {TCM_DELETEITEM, &OnDeleteItem},
    {TCM_DELETEALLITEMS, &OnDeleteAllItems},
    {TCM_GETCURSEL, &OnGetSelection},
    {TCM_GETCURFOCUS, &OnGetSelection},
    {TCM_SETCURSEL, &OnSetSelection},
    {TCM_SETCURFOCUS, &OnSetSelection},
    {TCM_GETITEMRECT, &OnGetItemRect},
    {TCM_HITTEST, &OnHitTest},
    {TCM_GETROWCOUNT, &OnGetRowCount},
    {TCM_ADJUSTRECT, &OnAdjustRect},
};

}  // namespace

void RegisterTabClass() {
    RegisterControl(WC_TABCONTROLW, TableProc<TabState, kMessages>);
}

}  // namespace host::win
