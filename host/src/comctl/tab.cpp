// The tab control ("SysTabControl32"): a row of tabs, each with a text and the caller's value,
// one of them selected, drawn in the classic look above a raised page frame. The pages
// themselves are the parent's windows, shown and hidden by the parent on TCN_SELCHANGE.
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

// Each tab's rectangle in the row along the top, as wide as its text.
std::vector<RECT> TabRects(HWND hwnd, const TabState& s) {
    std::vector<RECT> rects;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = s.font != 0 ? SelectObject(dc, s.font) : 0;
    int x = 2;
    const int height = TabHeight(s);
    for (const auto& tab : s.tabs) {
        SIZE size{};
        GetTextExtentPoint32W(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &size);
        const int width = size.cx + 2 * kPadding;
        rects.push_back({x, 2, x + width, 2 + height});
        x += width;
    }
    if (old != 0) SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return rects;
}

void Paint(HWND hwnd, const TabState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH brush = ControlColours(hwnd, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &rc, brush);
    const auto rects = TabRects(hwnd, s);
    const int top = 2 + TabHeight(s);
    DrawEdge3d(dc, {rc.left, top, rc.right, rc.bottom}, true);
    HGDIOBJ old = s.font != 0 ? SelectObject(dc, s.font) : 0;
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        const bool selected = static_cast<int>(i) == s.selected;
        // The selected tab stands two pixels taller and joins the page below it.
        if (selected) {
            r = {r.left - 2, r.top - 2, r.right + 2, top + 2};
        } else {
            r.bottom = top;
        }
        FillColour(dc, r, COLOR_BTNFACE);
        DrawEdge3d(dc, {r.left, r.top, r.right, r.bottom + 2}, true);
        if (selected) FillColour(dc, {r.left + 2, top - 1, r.right - 2, top + 2}, COLOR_BTNFACE);
        RECT label = rects[i];
        const auto& text = s.tabs[i].text;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (selected && GetFocus() == hwnd) {
            DrawFocusMark(dc, {label.left + 2, label.top + 2, label.right - 2, label.bottom - 2});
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

LRESULT CALLBACK TabProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = StateOf<TabState>(hwnd);
    if (s == nullptr && msg != WM_CREATE) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT common;
    if (s != nullptr && CommonMessage(hwnd, msg, wp, lp, s->font, common)) return common;
    const int count = s != nullptr ? static_cast<int>(s->tabs.size()) : 0;
    auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < count; };
    switch (msg) {
        case WM_CREATE:
            AttachState<TabState>(hwnd);
            return 0;
        case WM_NCDESTROY:
            DetachState<TabState>(hwnd);
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_PAINT:
            Paint(hwnd, *s);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            const POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            const auto rects = TabRects(hwnd, *s);
            for (size_t i = 0; i < rects.size(); ++i) {
                const RECT& r = rects[i];
                if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) {
                    if (GetWindowLongW(hwnd, GWL_STYLE) & WS_TABSTOP) SetFocus(hwnd);
                    Choose(hwnd, *s, static_cast<int>(i));
                    break;
                }
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (wp == VK_LEFT) Choose(hwnd, *s, s->selected - 1);
            if (wp == VK_RIGHT) Choose(hwnd, *s, s->selected + 1);
            return 0;
        case TCM_GETITEMCOUNT:
            return count;
        case TCM_INSERTITEMW:
            return Insert(hwnd, *s, wp, reinterpret_cast<const TCITEMW*>(lp));
        case TCM_INSERTITEMA:
            return Insert(hwnd, *s, wp, reinterpret_cast<const TCITEMA*>(lp));
        case TCM_SETITEMW:
        case TCM_SETITEMA: {
            if (!valid(wp)) return FALSE;
            LRESULT ok = msg == TCM_SETITEMW
                             ? SetTab(s->tabs[wp], reinterpret_cast<const TCITEMW*>(lp))
                             : SetTab(s->tabs[wp], reinterpret_cast<const TCITEMA*>(lp));
            InvalidateRect(hwnd, nullptr, TRUE);
            return ok;
        }
        case TCM_GETITEMW:
            return valid(wp) ? GetTab(s->tabs[wp], reinterpret_cast<TCITEMW*>(lp)) : FALSE;
        case TCM_GETITEMA:
            return valid(wp) ? GetTab(s->tabs[wp], reinterpret_cast<TCITEMA*>(lp)) : FALSE;
        case TCM_DELETEITEM:
            if (!valid(wp)) return FALSE;
            s->tabs.erase(s->tabs.begin() + static_cast<int>(wp));
            if (s->selected >= static_cast<int>(s->tabs.size()) ||
                static_cast<int>(wp) == s->selected)
                s->selected = s->tabs.empty() ? -1 : 0;
            else if (static_cast<int>(wp) < s->selected)
                --s->selected;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_DELETEALLITEMS:
            s->tabs.clear();
            s->selected = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_GETCURSEL:
        case TCM_GETCURFOCUS:
            return s->selected;
        case TCM_SETCURSEL:
        case TCM_SETCURFOCUS: {
            if (!valid(wp)) return -1;
            const int old = s->selected;
            s->selected = static_cast<int>(wp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return msg == TCM_SETCURSEL ? old : 0;
        }
        case TCM_GETITEMRECT: {
            auto* out = reinterpret_cast<RECT*>(lp);
            if (!valid(wp) || out == nullptr) return FALSE;
            *out = TabRects(hwnd, *s)[wp];
            return TRUE;
        }
        case TCM_ADJUSTRECT: {
            // Between the window's rectangle and the page area inside the frame.
            auto* rc = reinterpret_cast<RECT*>(lp);
            if (rc == nullptr) return 0;
            const int top = 2 + TabHeight(*s);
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
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

void RegisterTabClass() {
    RegisterControl(WC_TABCONTROLW, TabProc);
}

}  // namespace host::win
