// Menus: the menu objects and their calls, menu templates (RT_MENU), the menu bar drawn as a
// child window at the top of its window, pop-ups and their modal loop, the system menu, and
// the record of every pick in run/ui.log. What the programs see is described in host/menu.h.
//
// Menus are objects of the process, kept in a table by handle; every call takes the table's
// lock, and nothing holds it while a window procedure runs.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "host/menu.h"
#include "host/sync.h"
#include "user/controls/controls.h"
#include "user/display.h"
#include "user/queue.h"
#include "user/template_reader.h"
#include "user/uilog.h"
#include "util/codepage.h"

namespace host::win {
namespace {

// MakeItem lets these bits through from a caller's flags, and GetMenuState reports them back.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
constexpr int kBarPadding = 6, kItemPadding = 20;

// For a pop-up item the handle is in `sub` and `id` stays 0; for other items `id` is the command
// and `sub` stays 0. MakeItem sorts the two out from one argument.
struct MenuItem {
    UINT flags = 0;  // MF_POPUP, MF_SEPARATOR and the state bits
    UINT_PTR id = 0;
    HMENU sub = 0;
    std::u16string text;
};

struct Menu {
    std::vector<MenuItem> items;
    bool popup = false;
    // Index into `items` of the default item, -1 for none. The item itself also carries
    // MF_DEFAULT, so both have to change together; Remove shifts the index when an earlier item
    // goes.
    int defaultPos = -1;
    HWND window = 0;  // the window whose bar or system menu this is
};

struct Menus {
    // Not recursive. Find, Locate, MakeItem and DestroyLocked expect it to be held; AddMenu,
    // DestroyMenu, TitlesOf, ShowBar and RedrawBarOf take it themselves and would deadlock if
    // called under it.
    std::mutex lock;
    std::unordered_map<HMENU, std::shared_ptr<Menu>> byHandle;
    std::unordered_map<HWND, HMENU> bars;     // window -> its menu bar's menu
    std::unordered_map<HWND, HWND> barViews;  // window -> the bar's child window
    std::unordered_map<HWND, HMENU> system;   // window -> its system menu
    HMENU next = 0x4D000001u;
};

Menus& M() {
    // Made on first use and never deleted, so the table is still there for code that runs during
    // static destruction.
    static auto* menus = new Menus;
    return *menus;
}

// Takes the lock itself, so callers must not hold it. Handles count up from 0x4D000001, then
// 0x4D000002 and so on, so a destroyed menu's handle is not handed straight to a new one.
HMENU AddMenu(bool popup) {
    auto m = std::make_shared<Menu>();
    m->popup = popup;
    std::lock_guard<std::mutex> guard(M().lock);
    HMENU h = M().next++;
    M().byHandle[h] = std::move(m);
    return h;
}

// Under the lock: the menu, or null.
Menu* Find(HMENU h) {
    auto it = M().byHandle.find(h);
    return it == M().byHandle.end() ? nullptr : it->second.get();
}

// Under the lock: the item by position or by command (searching the pop-ups too).
MenuItem* Locate(HMENU h, UINT item, UINT flags, Menu** owner = nullptr, int* pos = nullptr,
                 int depth = 0) {
    Menu* m = Find(h);
    // The depth limit ends the search when menus contain one another in a circle.
    if (m == nullptr || depth > 16) return nullptr;
    // A position counts at this level alone; pop-ups are not entered.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner != nullptr) *owner = m;
        if (pos != nullptr) *pos = static_cast<int>(item);
        return &m->items[item];
    }
    // Depth first, in item order, and the first match wins. With items [pop-up holding 7, command
    // 7], the 7 inside the pop-up is found. A pop-up item never matches by command itself.
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
            if (owner != nullptr) *owner = m;
            if (pos != nullptr) *pos = static_cast<int>(i);
            return &it;
        }
        if (it.flags & MF_POPUP) {
            if (MenuItem* found = Locate(it.sub, item, flags, owner, pos, depth + 1)) return found;
        }
    }
    return nullptr;
}

// Needs the lock, for the Find below. Flags outside the mask, such as MF_BYPOSITION, say how a
// call works and are not stored with the item.
MenuItem MakeItem(UINT flags, UINT_PTR id, const std::u16string& text) {
    MenuItem item;
    item.flags = flags & (kStateBits | MF_POPUP | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK);
    if (flags & MF_POPUP) {
        // With MF_POPUP the id argument carries the handle of the pop-up, as in the Win32 calls.
        item.sub = static_cast<HMENU>(id);
        if (Menu* sub = Find(item.sub)) sub->popup = true;
    } else {
        item.id = id;
    }
    if (!(flags & MF_SEPARATOR)) item.text = text;
    return item;
}

// Destroys the menu and the pop-ups below it with the lock already held; DestroyMenu is the entry
// for callers without it.
void DestroyLocked(HMENU h, int depth) {
    Menu* m = Find(h);
    if (m == nullptr || depth > 16) return;
    // The handles are copied out first because erasing the table entry frees the Menu and its
    // items. Erasing before descending also ends a circle: a menu met a second time is no longer
    // found.
    std::vector<HMENU> subs;
    for (const auto& item : m->items)
        if (item.flags & MF_POPUP) subs.push_back(item.sub);
    M().byHandle.erase(h);
    for (HMENU sub : subs) DestroyLocked(sub, depth + 1);
}

// ---- Templates

// Reads one level of items into the menu; false on a broken template.
bool ReadLevel(Reader& r, HMENU into, int depth) {
    if (depth > 16) return false;
    for (;;) {
        WORD flags = r.Word();
        if (!r.ok()) return false;
        bool last = (flags & MF_END) != 0;
        // The end mark has to go before the flags are used further. It shares the value 0x80 with
        // MF_HILITE, which MakeItem would keep, and a separator in last place would fail the
        // `flags == 0` test below.
        flags &= ~static_cast<WORD>(MF_END);
        if (flags & MF_POPUP) {
            std::u16string text = r.TextOrNumber();
            HMENU sub = AddMenu(true);
            // The nested level is read before the lock is taken, since AddMenu and the inner
            // ReadLevel lock for themselves.
            if (!ReadLevel(r, sub, depth + 1)) return false;
            std::lock_guard<std::mutex> guard(M().lock);
            if (Menu* m = Find(into)) m->items.push_back(MakeItem(flags, sub, text));
        } else {
            WORD id = r.Word();
            std::u16string text = r.TextOrNumber();
            // A separator is an item with no flags, id or text.
            if (flags == 0 && id == 0 && text.empty()) flags = MF_SEPARATOR;
            std::lock_guard<std::mutex> guard(M().lock);
            if (Menu* m = Find(into)) m->items.push_back(MakeItem(flags, id, text));
        }
        if (!r.ok()) return false;
        if (last) return true;
    }
}

// ---- Recording

std::u16string Plain(const std::u16string& text) {
    // The label without its accelerator marks and shortcut text.
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\t') break;
        // Skipping the mark and copying the next character unseen is what turns a doubled mark
        // into a single one. A mark at the very end has nothing after it and is kept.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out.push_back(text[i]);
    }
    return out;
}

// A menu closed without a pick is recorded too, with id 0 and empty text.
void RecordPick(HWND owner, HMENU menu, UINT_PTR id, const std::u16string& text) {
    char head[160];
    snprintf(head, sizeof head, "Menu pid=%d tid=%u owner=0x%08X menu=0x%08X id=%u text=", getpid(),
             GetCurrentThreadId(), owner, menu, static_cast<unsigned>(id));
    AppendUiLog(head + Quote(Plain(text)));
}

// The enabled command `id` of the menu (or its pop-ups), with its text; false when there is
// none.
bool EnabledCommand(HMENU menu, UINT_PTR id, std::u16string& text) {
    std::lock_guard<std::mutex> guard(M().lock);
    // The search and the copy of the text happen under one lock, since the item pointer is
    // worthless once it is released.
    MenuItem* item = Locate(menu, static_cast<UINT>(id), MF_BYCOMMAND);
    if (item == nullptr || (item->flags & (MF_GRAYED | MF_DISABLED))) return false;
    text = item->text;
    return true;
}

// ---- Pop-ups

struct PopupView {
    HMENU menu = 0;
    // `hot` and `picked` are indexes into this copy, so they stay valid when the program changes
    // or destroys the menu while it is shown.
    std::vector<MenuItem> items;  // a copy, taken when the pop-up opens
    int hot = -1;
    int picked = -1;
    bool done = false;
};

// PopupItemAt, PaintPopup and RunPopup add up these heights separately, so row positions agree
// only as long as all three use this function.
int ItemHeight(const MenuItem& item) {
    return (item.flags & MF_SEPARATOR) ? 8 : LineHeight(0) + 6;
}

// Stricter than being hot: the arrow keys can rest on a greyed item or a pop-up item, but Enter or
// a mouse release there does not pick it.
bool Pickable(const MenuItem& item) {
    return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP));
}

int TextWidth(const std::u16string& text) {
    // No window exists yet when RunPopup measures, so a screen DC is used. It must be released
    // again on the way out.
    HDC dc = GetDC(0);
    SIZE size{};
    std::u16string plain = Plain(text);
    GetTextExtentPoint32W(dc, plain.c_str(), static_cast<int>(plain.size()), &size);
    ReleaseDC(0, dc);
    return size.cx;
}

// Walks the rows from the same 2 pixel top margin as PaintPopup. With a line height of 16, a
// command takes 2 to 23 and a separator after it 24 to 31, so y = 25 gives 1. Points in the
// margins give -1.
int PopupItemAt(const PopupView& v, int y) {
    int top = 2;
    for (size_t i = 0; i < v.items.size(); ++i) {
        int h = ItemHeight(v.items[i]);
        if (y >= top && y < top + h) return static_cast<int>(i);
        top += h;
    }
    return -1;
}

void PaintPopup(HWND hwnd, PopupView& v) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillColour(dc, rc, COLOR_MENU);
    DrawEdge3d(dc, rc, true);
    SetBkMode(dc, TRANSPARENT);
    int top = 2;
    for (size_t i = 0; i < v.items.size(); ++i) {
        const MenuItem& item = v.items[i];
        int h = ItemHeight(item);
        RECT row{3, top, rc.right - 3, top + h};
        if (item.flags & MF_SEPARATOR) {
            // One dark and one light line, at 3 and 4 pixels into the 8 pixel row, make the etched
            // groove.
            FillColour(dc, {row.left + 1, top + 3, row.right - 1, top + 4}, COLOR_BTNSHADOW);
            FillColour(dc, {row.left + 1, top + 4, row.right - 1, top + 5}, COLOR_BTNHIGHLIGHT);
        } else {
            bool hot = static_cast<int>(i) == v.hot;
            bool grey = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
            if (hot) FillColour(dc, row, COLOR_HIGHLIGHT);
            // Grey wins over hot: a greyed row under the highlight keeps the grey text colour.
            SetTextColor(dc, GetSysColor(grey  ? COLOR_GRAYTEXT
                                         : hot ? COLOR_HIGHLIGHTTEXT
                                               : COLOR_MENUTEXT));
            if (item.flags & MF_CHECKED) {
                RECT mark{row.left, row.top, row.left + kItemPadding, row.bottom};
                DrawTextW(dc, u"\u2713", -1, &mark, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
            RECT text{row.left + kItemPadding, row.top, row.right - kItemPadding, row.bottom};
            std::u16string label = item.text;
            // What follows the tab is the shortcut, drawn against the right side of the same
            // rectangle. The label is then cut at the tab so that the shortcut is not drawn twice.
            size_t tab = label.find(u'\t');
            if (tab != std::u16string::npos) {
                DrawTextW(dc, label.c_str() + tab + 1, -1, &text,
                          DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
                label.resize(tab);
            }
            DrawTextW(dc, label.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            if (item.flags & MF_POPUP) {
                RECT arrow{row.right - kItemPadding, row.top, row.right, row.bottom};
                DrawArrowGlyph(dc, arrow, 3, !grey);
            }
        }
        top += h;
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Null while CreateWindowExW is still running and again after RunPopup has cleared it, so
    // messages sent during creation and destruction take the default path.
    auto* v = reinterpret_cast<PopupView*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    if (v == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_PAINT:
            PaintPopup(hwnd, *v);
            return 0;
        case WM_ERASEBKGND:
            // PaintPopup fills the whole client area, so erasing first would only add flicker.
            return 1;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            // A press just highlights. Outside the rows this gives -1, which clears the highlight.
            v->hot = PopupItemAt(*v, GET_Y_LPARAM(lp));
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            // The release picks (the display gives it to the window that had the press).
            int i = PopupItemAt(*v, GET_Y_LPARAM(lp));
            // The row comes from the point of release, not from `hot`, so dragging to another row
            // picks that one. A release on a row that cannot be picked leaves the menu open.
            if (i >= 0 && Pickable(v->items[i])) {
                v->picked = i;
                // The loop in RunPopup tests this once the dispatch of this message returns.
                v->done = true;
            }
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// Moves the highlight by one in the direction of `delta`, passing over separators and wrapping at
// the ends. Needs a non-empty list for the remainder to mean anything; for n = 0 the loop body
// does not run.
void MovePopupHot(PopupView& v, int delta) {
    int n = static_cast<int>(v.items.size());
    for (int step = 1; step <= n; ++step) {
        // With nothing hot, Down starts from -1 and Up from 0, so they land on the first and the
        // last row. Adding n * 2 keeps the sum from going negative: n = 5, hot = 0, Up gives (0 -
        // 1 + 10) % 5 = 4.
        int i = ((v.hot < 0 ? (delta > 0 ? -1 : 0) : v.hot) + delta * step + n * 2) % n;
        if (!(v.items[i].flags & MF_SEPARATOR)) {
            v.hot = i;
            return;
        }
    }
}

// Shows the pop-up with its top-left corner at the screen point and runs its modal loop;
// the command picked, 0 for none. `arrowsAcross`: Left and Right end the loop with -1 and -2
// (a menu bar's pop-up moves to its neighbours).
long RunPopup(HMENU menu, int x, int y, HWND owner, bool arrowsAcross) {
    PopupView v;
    v.menu = menu;
    {
        // Held just for the copy. The loop below dispatches to window procedures, which may call
        // menu functions that take the lock again.
        std::lock_guard<std::mutex> guard(M().lock);
        Menu* m = Find(menu);
        if (m == nullptr) return 0;
        v.items = m->items;
    }
    if (v.items.empty()) return 0;
    // The height starts at 4 for the 2 pixel margins above and below the rows. With a line height
    // of 16, three commands and a separator come to 4 + 3 * 22 + 8 = 78.
    int width = 80, height = 4;
    for (const MenuItem& item : v.items) {
        // Three paddings cover the check mark column, the column on the right and some slack; the
        // 6 is the 3 pixel border on either side. A 60 pixel label gives 60 + 60 + 6 = 126.
        width = std::max(width, TextWidth(item.text) + 3 * kItemPadding + 6);
        height += ItemHeight(item);
    }
    HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"#32768", u"", WS_POPUP, x, y,
                                 width, height, owner, 0, kHostModule, nullptr);
    if (popup == 0) return 0;
    // From here on the window can paint and take clicks; it has to be set before the window is
    // shown.
    SetWindowLongPtrW(popup, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&v));
    ShowWindow(popup, SW_SHOWNA);
    long result = 0;
    while (!v.done) {
        MSG m;
        if (!NextMessage(&m, INFINITE)) continue;
        if (m.message == WM_QUIT) {
            // The quit message was taken out of the queue here, so it is posted again for the
            // program's own loop, which would otherwise not end.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // The menu has the keyboard while it is up.
        if (m.message == WM_KEYDOWN) {
            // Leaves `picked` at -1, so the result stays 0.
            if (m.wParam == VK_ESCAPE) break;
            if (m.wParam == VK_UP || m.wParam == VK_DOWN) {
                MovePopupHot(v, m.wParam == VK_UP ? -1 : 1);
                InvalidateRect(popup, nullptr, TRUE);
            }
            if (m.wParam == VK_RETURN && v.hot >= 0 && Pickable(v.items[v.hot])) {
                v.picked = v.hot;
                v.done = true;
            }
            if (arrowsAcross && (m.wParam == VK_LEFT || m.wParam == VK_RIGHT)) {
                // Command ids are positive in the callers' tests, which leaves the negative values
                // free for the two arrows.
                result = m.wParam == VK_LEFT ? -1 : -2;
                break;
            }
            // Key presses stop here whether or not the menu used them; the focused window does not
            // get them.
            continue;
        }
        if (m.message == WM_KEYUP || m.message == WM_CHAR) continue;
        // A press on another window of the program closes the menu and goes no further.
        bool press = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN;
        if (press && m.hwnd != popup) break;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    // `v` is about to go out of scope. Clearing the pointer before DestroyWindow keeps the
    // messages sent during destruction from reaching it.
    SetWindowLongPtrW(popup, GWL_USERDATA, 0);
    DestroyWindow(popup);
    if (v.picked >= 0) result = static_cast<long>(v.items[v.picked].id);
    return result;
}

// ---- The menu bar

struct BarTitle {
    int left = 0, right = 0;
    HMENU sub = 0;
    UINT_PTR id = 0;
    UINT flags = 0;
    std::u16string text;
};

int BarHeight() {
    return LineHeight(0) + 8;
}

// Lays the titles out afresh from the menu on each call, so painting, hit testing and tracking
// share one layout and pick up changes to the menu. Returns copies, which outlive the lock. A
// window with no bar gives an empty list.
std::vector<BarTitle> TitlesOf(HWND window) {
    std::vector<BarTitle> titles;
    std::vector<MenuItem> items;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        auto it = M().bars.find(window);
        if (it == M().bars.end()) return titles;
        if (Menu* m = Find(it->second)) items = m->items;
    }
    int left = 2;
    for (const MenuItem& item : items) {
        // Separators take no room on the bar, so an index into the result can differ from the
        // position in the menu.
        if (item.flags & MF_SEPARATOR) continue;
        BarTitle t;
        t.left = left;
        // Titles stand edge to edge from x = 2. Texts 30 and 40 pixels wide, with 6 pixels on
        // either side, give 2 to 44 and 44 to 96; `right` itself belongs to the next title.
        t.right = left + TextWidth(item.text) + 2 * kBarPadding;
        t.sub = item.sub;
        t.id = item.id;
        t.flags = item.flags;
        t.text = item.text;
        left = t.right;
        titles.push_back(std::move(t));
    }
    return titles;
}

// `hot` is an index into TitlesOf, -1 for none. That title is drawn sunken, dark along the top and
// left and light along the bottom and right.
void PaintBar(HWND bar, int hot) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(bar, &ps);
    RECT rc;
    GetClientRect(bar, &rc);
    FillColour(dc, rc, COLOR_MENU);
    FillColour(dc, {rc.left, rc.bottom - 2, rc.right, rc.bottom - 1}, COLOR_BTNSHADOW);
    FillColour(dc, {rc.left, rc.bottom - 1, rc.right, rc.bottom}, COLOR_BTNHIGHLIGHT);
    SetBkMode(dc, TRANSPARENT);
    auto titles = TitlesOf(GetParent(bar));
    for (size_t i = 0; i < titles.size(); ++i) {
        const BarTitle& t = titles[i];
        RECT cell{t.left, 1, t.right, rc.bottom - 3};
        if (static_cast<int>(i) == hot) {
            FillColour(dc, {cell.left, cell.top, cell.right, cell.top + 1}, COLOR_BTNSHADOW);
            FillColour(dc, {cell.left, cell.top, cell.left + 1, cell.bottom}, COLOR_BTNSHADOW);
            FillColour(dc, {cell.left, cell.bottom - 1, cell.right, cell.bottom},
                       COLOR_BTNHIGHLIGHT);
            FillColour(dc, {cell.right - 1, cell.top, cell.right, cell.bottom}, COLOR_BTNHIGHLIGHT);
        }
        bool grey = (t.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        SetTextColor(dc, GetSysColor(grey ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
        DrawTextW(dc, t.text.c_str(), -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(bar, &ps);
}

// Drops the pop-up of title i, and its neighbours as the arrows ask, until a pick or a close.
void TrackBar(HWND bar, int i) {
    HWND window = GetParent(bar);
    for (;;) {
        // Read again for each title, because the program may change its menus while handling
        // WM_INITMENUPOPUP. `t` refers to this copy and so survives such a change.
        auto titles = TitlesOf(window);
        if (i < 0 || i >= static_cast<int>(titles.size())) return;
        const BarTitle& t = titles[i];
        // Stored as index plus one, so that 0, the value of a new window, means no open title.
        // BarProc takes the one off again when painting.
        SetWindowLongPtrW(bar, GWL_USERDATA, i + 1);
        InvalidateRect(bar, nullptr, TRUE);
        // Paints at once, so the title looks pressed before the pop-up's loop starts.
        UpdateWindow(bar);
        long picked = 0;
        std::u16string text;
        if (t.flags & (MF_GRAYED | MF_DISABLED)) {
            // A greyed title opens nothing.
        } else if (t.sub == 0) {
            // A command on the bar itself.
            picked = static_cast<long>(t.id);
            text = t.text;
        } else {
            RECT r;
            GetWindowRect(bar, &r);
            // Sent, not posted: the program gets to grey, check or add items before RunPopup
            // copies them.
            SendMessageW(window, WM_INITMENUPOPUP, t.sub, MAKELPARAM(i, FALSE));
            picked = RunPopup(t.sub, r.left + t.left, r.bottom, window, true);
            if (picked > 0) {
                std::lock_guard<std::mutex> guard(M().lock);
                // The pick comes back as an id, so the label is looked up again for the log. If
                // the program has removed the item meanwhile, the text stays empty.
                if (MenuItem* item = Locate(t.sub, static_cast<UINT>(picked), MF_BYCOMMAND))
                    text = item->text;
            }
        }
        SetWindowLongPtrW(bar, GWL_USERDATA, 0);
        InvalidateRect(bar, nullptr, TRUE);
        if (picked == -1 || picked == -2) {
            int n = static_cast<int>(titles.size());
            // Wraps at both ends. With three titles, Left from 0 gives (0 + 2) % 3 = 2 and Right
            // from 2 gives (2 + 1) % 3 = 0. Arriving at a greyed title ends the tracking with no
            // pick.
            i = (i + (picked == -1 ? n - 1 : 1)) % n;
            continue;
        }
        HMENU menu = 0;
        {
            std::lock_guard<std::mutex> guard(M().lock);
            auto it = M().bars.find(window);
            if (it != M().bars.end()) menu = it->second;
        }
        RecordPick(window, menu, picked > 0 ? static_cast<UINT_PTR>(picked) : 0,
                   picked > 0 ? text : u"");
        // Posted, so the command runs from the program's message loop after the tracking has
        // unwound. The high word 0 marks it as coming from a menu; the id is cut to 16 bits.
        if (picked > 0)
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(picked), 0), 0);
        return;
    }
}

LRESULT CALLBACK BarProc(HWND bar, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT:
            PaintBar(bar, static_cast<int>(GetWindowLongPtrW(bar, GWL_USERDATA)) - 1);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN: {
            // The list is a local copy, so the loop is not disturbed when the program changes the
            // menu during TrackBar. Titles do not overlap, so at most one of them matches.
            auto titles = TitlesOf(GetParent(bar));
            int x = GET_X_LPARAM(lp);
            for (size_t i = 0; i < titles.size(); ++i)
                if (x >= titles[i].left && x < titles[i].right) TrackBar(bar, static_cast<int>(i));
            return 0;
        }
        case WM_GETDLGCODE:
            // Tells dialog keyboard handling to treat the bar as static text, not as a control
            // that wants keys.
            return DLGC_STATIC;
        default:
            return DefWindowProcW(bar, msg, wp, lp);
    }
}

// Shows the window's bar (making it and growing the window the first time) or takes it away.
void ShowBar(HWND window, bool show) {
    HWND view = 0;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        auto it = M().barViews.find(window);
        if (it != M().barViews.end()) view = it->second;
    }
    // Already in the state asked for. With a bar present this is the path of a menu being
    // exchanged for another: nothing moves, the titles are just painted again.
    if (show == (view != 0 && IsWindow(view))) {
        if (view != 0) InvalidateRect(view, nullptr, TRUE);
        return;
    }
    const int h = BarHeight();
    RECT rc;
    GetClientRect(window, &rc);
    // The children are collected before the first one is moved, so the walk does not depend on
    // what their window procedures do in response.
    std::vector<HWND> children;
    for (HWND c = GetWindow(window, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT))
        if (c != view) children.push_back(c);
    // With a bar height of 24, showing moves the children down by 24 and makes the window 24
    // taller; hiding applies -24 to both, which restores the old layout.
    const int shift = show ? h : -h;
    for (HWND c : children) {
        auto w = LocalWindow(c);
        if (w) SetWindowPos(c, 0, w->x, w->y + shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // The bar is part of the client area: the window grows by its height.
    RECT outer;
    GetWindowRect(window, &outer);
    SetWindowPos(window, 0, 0, 0, outer.right - outer.left, outer.bottom - outer.top + shift,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (show) {
        // `rc` was read before the window grew, but only the height changed, so its width still
        // fits.
        view = CreateWindowExW(0, u"HostMenuBar", u"", WS_CHILD | WS_VISIBLE, 0, 0, rc.right, h,
                               window, 0, kHostModule, nullptr);
    } else {
        DestroyWindow(view);
        view = 0;
    }
    std::lock_guard<std::mutex> guard(M().lock);
    if (view != 0) {
        M().barViews[window] = view;
    } else {
        M().barViews.erase(window);
    }
}

// Goes through AppendMenuW, which locks, so call it without the lock. The SC_ ids matter:
// CloseBoxWorks finds the Close item by SC_CLOSE.
void AddSystemItems(HMENU h) {
    AppendMenuW(h, MF_STRING, SC_RESTORE, u"&Restore");
    AppendMenuW(h, MF_STRING, SC_MOVE, u"&Move");
    AppendMenuW(h, MF_STRING, SC_SIZE, u"&Size");
    AppendMenuW(h, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
    AppendMenuW(h, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
    AppendMenuW(h, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(h, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
}

// With `append`, `pos` is ignored and the item goes to the end of `menu`. Otherwise it goes before
// the item that `pos` names, by position or by command as the flags say.
BOOL Insert(HMENU menu, UINT pos, UINT flags, UINT_PTR id, const std::u16string& text,
            bool append) {
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = Find(menu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    MenuItem item = MakeItem(flags, id, text);
    if (append) {
        m->items.push_back(std::move(item));
        return TRUE;
    }
    // By command the named item may sit in a nested pop-up; Locate then changes `owner`, and the
    // new item goes in there beside it. If nothing is found, or `pos` is 0xFFFFFFFF, it goes to
    // the end of `menu`.
    Menu* owner = m;
    int at = static_cast<int>(m->items.size());
    if (pos != 0xFFFFFFFFu) {
        int found = -1;
        if (Locate(menu, pos, flags & MF_BYPOSITION, &owner, &found) != nullptr) at = found;
    }
    owner->items.insert(
        owner->items.begin() + std::min<int>(at, static_cast<int>(owner->items.size())),
        std::move(item));
    return TRUE;
}

std::u16string TextArg(UINT flags, const void* text, bool wide) {
    // For bitmap and owner-drawn items the argument is not a string, so it must not be read as
    // one.
    if ((flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) || text == nullptr) return u"";
    if (wide) return static_cast<LPCWSTR>(text);
    return AnsiToWide(static_cast<LPCSTR>(text));
}

// Collects windows under the lock and redraws after letting go, because painting a bar takes the
// lock again in TitlesOf. A pop-up's own handle matches no bar, which is enough as the bar shows
// top-level titles alone.
void RedrawBarOf(HMENU menu) {
    std::vector<HWND> views;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        for (const auto& [window, bar] : M().bars)
            if (bar == menu)
                if (auto it = M().barViews.find(window); it != M().barViews.end())
                    views.push_back(it->second);
    }
    for (HWND v : views) InvalidateRect(v, nullptr, TRUE);
    // A system menu's Close item is the close box's state: the caption shows it.
    HWND owner = 0;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        for (const auto& [window, system] : M().system)
            if (system == menu) owner = window;
    }
    if (owner != 0) RedrawFrame(owner);
}

}  // namespace

// Forgets a window's bar and system menu and destroys both menus with their pop-ups. A menu that
// the program has already destroyed does no harm: DestroyLocked finds nothing and just the entry
// goes.
void DropMenusOf(HWND hwnd) {
    std::lock_guard<std::mutex> guard(M().lock);
    for (auto* table : {&M().bars, &M().system}) {
        auto it = table->find(hwnd);
        if (it == table->end()) continue;
        // DestroyMenu would lock a second time here.
        DestroyLocked(it->second, 0);
        table->erase(it);
    }
    M().barViews.erase(hwnd);
}

// Puts a menu bar inside `host` at x, without moving children or resizing the window as SetMenu
// does. Returns 0 for an unknown menu or a host that already has a bar; `width` is untouched in
// those two cases.
HWND AttachMenuBand(HWND host, HMENU menu, int x, int height, int& width) {
    {
        std::lock_guard<std::mutex> guard(M().lock);
        Menu* m = Find(menu);
        if (m == nullptr || M().barViews.count(host) != 0) return 0;
        // Has to be entered before TitlesOf and the first paint, which find the menu through this
        // table.
        M().bars[host] = menu;
        m->window = host;
    }
    auto titles = TitlesOf(host);
    width = (titles.empty() ? 0 : titles.back().right) + 2;
    HWND view = CreateWindowExW(0, u"HostMenuBar", u"", WS_CHILD | WS_VISIBLE, x, 0, width, height,
                                host, 0, kHostModule, nullptr);
    std::lock_guard<std::mutex> guard(M().lock);
    if (view == 0) {
        // Undoes the entry made above, so that the host does not appear to have a menu without a
        // view.
        M().bars.erase(host);
        return 0;
    }
    M().barViews[host] = view;
    return view;
}

bool CloseBoxWorks(HWND hwnd) {
    std::lock_guard<std::mutex> guard(M().lock);
    auto it = M().system.find(hwnd);
    // GetSystemMenu builds the menu on first request, so a window without an entry has had no
    // chance to grey its Close item.
    if (it == M().system.end()) return true;
    MenuItem* close = Locate(it->second, SC_CLOSE, MF_BYCOMMAND);
    return close == nullptr || !(close->flags & (MF_GRAYED | MF_DISABLED));
}

// Has to run before the first bar or pop-up is made, as their CreateWindowExW calls name these
// classes. One structure serves both; the second registration keeps the module and cursor of the
// first.
void RegisterMenuClasses() {
    WNDCLASSW wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = PopupProc;
    wc.hInstance = kHostModule;
    wc.lpszClassName = u"#32768";
    wc.hCursor = LoadCursorW(0, IDC_ARROW);
    RegisterClassW(&wc);
    wc.style = 0;
    wc.lpfnWndProc = BarProc;
    wc.lpszClassName = u"HostMenuBar";
    RegisterClassW(&wc);
}

}  // namespace host::win

using namespace host::win;

HOSTAPI HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) {
    // 4 is the number of the resource type RT_MENU.
    HRSRC r = FindResourceW(module, name, MAKEINTRESOURCEW(4));
    if (r == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
    DWORD size = SizeofResource(module, r);
    // The template opens with two words, the version and the length of any further header, so less
    // than 4 bytes cannot be one.
    if (data == nullptr || size < 4) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    Reader reader(data, size);
    reader.Word();  // version
    WORD header = reader.Word();
    // Steps over the extra header bytes, which leaves the reader at the first item.
    reader.Bytes(header);
    HMENU menu = AddMenu(false);
    if (!ReadLevel(reader, menu, 0)) {
        // Also takes the pop-ups already attached to the part that was read. The error is set
        // afterwards so that DestroyMenu cannot replace it.
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    return menu;
}

HOSTAPI HMENU LoadMenuA(HINSTANCE module, LPCSTR name) {
    return LoadMenuW(module, host::WideArg::NameOrAtom(name));
}

HOSTAPI HMENU CreatePopupMenu(void) {
    return AddMenu(true);
}

HOSTAPI BOOL DestroyMenu(HMENU menu) {
    std::lock_guard<std::mutex> guard(M().lock);
    if (Find(menu) == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    DestroyLocked(menu, 0);
    return TRUE;
}

HOSTAPI BOOL IsMenu(HMENU menu) {
    std::lock_guard<std::mutex> guard(M().lock);
    return Find(menu) != nullptr;
}

HOSTAPI BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
    BOOL ok = Insert(menu, 0, flags, id, TextArg(flags, text, true), true);
    if (ok) RedrawBarOf(menu);
    return ok;
}

HOSTAPI BOOL InsertMenuW(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCWSTR text) {
    BOOL ok = Insert(menu, pos, flags, id, TextArg(flags, text, true), false);
    if (ok) RedrawBarOf(menu);
    return ok;
}

// Replaces the whole item: state bits such as checked or greyed come from `flags`, and those the
// old item had are lost unless passed again.
static BOOL Modify(HMENU menu, UINT pos, UINT flags, UINT_PTR id, const std::u16string& text) {
    {
        std::lock_guard<std::mutex> guard(M().lock);
        MenuItem* item = Locate(menu, pos, flags & MF_BYPOSITION);
        if (item == nullptr) return FALSE;
        *item = MakeItem(flags, id, text);
    }
    RedrawBarOf(menu);
    return TRUE;
}

HOSTAPI BOOL ModifyMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR text) {
    return Modify(menu, pos, flags, id, TextArg(flags, text, false));
}

// Removes the item and, if it leads to a pop-up, destroys that pop-up as well. By command the item
// may lie in a nested pop-up, which is why the erase works on `owner` and not on `menu`.
static BOOL Remove(HMENU menu, UINT pos, UINT flags) {
    HMENU sub = 0;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        Menu* owner = nullptr;
        int at = -1;
        MenuItem* item = Locate(menu, pos, flags & MF_BYPOSITION, &owner, &at);
        if (item == nullptr) return FALSE;
        // Read before the erase, which leaves `item` dangling.
        if (item->flags & MF_POPUP) sub = item->sub;
        owner->items.erase(owner->items.begin() + at);
        // Keeps the default on the same item: with the default at 4, removing 2 makes it 3, and
        // removing 4 itself leaves none.
        if (owner->defaultPos == at) owner->defaultPos = -1;
        if (owner->defaultPos > at) --owner->defaultPos;
    }
    // DestroyMenu takes the lock, so it waits until the block above has released it.
    if (sub != 0) DestroyMenu(sub);
    RedrawBarOf(menu);
    return TRUE;
}

HOSTAPI BOOL DeleteMenu(HMENU menu, UINT pos, UINT flags) {
    return Remove(menu, pos, flags);
}

HOSTAPI HMENU GetSubMenu(HMENU menu, int pos) {
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = Find(menu);
    if (m == nullptr || pos < 0 || pos >= static_cast<int>(m->items.size())) return 0;
    const MenuItem& item = m->items[pos];
    return (item.flags & MF_POPUP) ? item.sub : 0;
}

HOSTAPI int GetMenuItemCount(HMENU menu) {
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = Find(menu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(m->items.size());
}

HOSTAPI UINT GetMenuItemID(HMENU menu, int pos) {
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = Find(menu);
    if (m == nullptr || pos < 0 || pos >= static_cast<int>(m->items.size())) return 0xFFFFFFFFu;
    const MenuItem& item = m->items[pos];
    // A pop-up item has no command id, so it gives the same answer as a bad position.
    if (item.flags & MF_POPUP) return 0xFFFFFFFFu;
    return static_cast<UINT>(item.id);
}

HOSTAPI UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
    std::lock_guard<std::mutex> guard(M().lock);
    MenuItem* item = Locate(menu, id, flags & MF_BYPOSITION);
    if (item == nullptr) return 0xFFFFFFFFu;
    UINT state = item->flags & (kStateBits | MF_SEPARATOR | MF_POPUP);
    if (item->flags & MF_POPUP) {
        Menu* sub = Find(item->sub);
        // A pop-up's count of items goes in the high byte of the low word.
        state |= static_cast<UINT>(sub != nullptr ? sub->items.size() : 0) << 8;
    }
    return state;
}

HOSTAPI int GetMenuStringW(HMENU menu, UINT id, LPWSTR out, int max, UINT flags) {
    std::lock_guard<std::mutex> guard(M().lock);
    MenuItem* item = Locate(menu, id, flags & MF_BYPOSITION);
    if (item == nullptr) return 0;
    // Without a buffer the answer is the length of the text, not counting the terminating zero.
    if (out == nullptr || max <= 0) return static_cast<int>(item->text.size());
    // `max` counts the terminating zero: "Hello" with max = 4 stores "Hel" and returns 3.
    int n = std::min(static_cast<int>(item->text.size()), max - 1);
    std::copy_n(item->text.begin(), n, out);
    out[n] = 0;
    return n;
}

HOSTAPI int GetMenuStringA(HMENU menu, UINT id, LPSTR out, int max, UINT flags) {
    std::u16string text;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        MenuItem* item = Locate(menu, id, flags & MF_BYPOSITION);
        if (item == nullptr) return 0;
        // Copied so that the conversion runs without the lock. Lengths are then counted in the
        // converted text's bytes, not in UTF-16 units.
        text = item->text;
    }
    std::string narrow = host::WideToAnsi(text);
    if (out == nullptr || max <= 0) return static_cast<int>(narrow.size());
    int n = std::min(static_cast<int>(narrow.size()), max - 1);
    std::copy_n(narrow.begin(), n, out);
    out[n] = 0;
    return n;
}

HOSTAPI BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    UINT old;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        MenuItem* item = Locate(menu, id, enable & MF_BYPOSITION);
        // -1 tells a missing item apart from 0, which means the item was enabled before.
        if (item == nullptr) return -1;
        old = item->flags & (MF_GRAYED | MF_DISABLED);
        item->flags = (item->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) |
                      (enable & (MF_GRAYED | MF_DISABLED));
    }
    RedrawBarOf(menu);
    return static_cast<BOOL>(old);
}

// Returns the previous check state. No redraw is asked for: PaintBar draws no check marks, and a
// pop-up copies the new state when it next opens.
HOSTAPI DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    std::lock_guard<std::mutex> guard(M().lock);
    MenuItem* item = Locate(menu, id, check & MF_BYPOSITION);
    if (item == nullptr) return 0xFFFFFFFFu;
    DWORD old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
    return old;
}

HOSTAPI BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPos) {
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = Find(menu);
    if (m == nullptr) return FALSE;
    // The old default is cleared before the new one is looked up, so a call that fails leaves the
    // menu with no default. 0xFFFFFFFF asks for just that and succeeds.
    for (auto& it : m->items) it.flags &= ~static_cast<UINT>(MF_DEFAULT);
    m->defaultPos = -1;
    if (item == 0xFFFFFFFFu) return TRUE;
    Menu* owner = nullptr;
    int pos = -1;
    MenuItem* target = Locate(menu, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &pos);
    // By command Locate also finds items in nested pop-ups, but `defaultPos` can only name an item
    // of this menu, so those are refused.
    if (target == nullptr || owner != m) return FALSE;
    target->flags |= MF_DEFAULT;
    m->defaultPos = pos;
    return TRUE;
}

HOSTAPI UINT GetMenuDefaultItem(HMENU menu, UINT byPos, UINT flags) {
    (void)flags;
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = Find(menu);
    if (m == nullptr || m->defaultPos < 0) return 0xFFFFFFFFu;
    if (byPos) return static_cast<UINT>(m->defaultPos);
    return static_cast<UINT>(m->items[m->defaultPos].id);
}

HOSTAPI HMENU GetMenu(HWND hwnd) {
    std::lock_guard<std::mutex> guard(M().lock);
    auto it = M().bars.find(hwnd);
    return it == M().bars.end() ? 0 : it->second;
}

// Works for windows without a parent. A menu that was there before is taken off the window but not
// destroyed; DropMenusOf destroys just the one attached when the window goes.
HOSTAPI BOOL SetMenu(HWND hwnd, HMENU menu) {
    auto w = LocalWindow(hwnd);
    if (!w || w->parent != 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(M().lock);
        if (menu != 0 && Find(menu) == nullptr) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        if (menu != 0) {
            M().bars[hwnd] = menu;
            Find(menu)->window = hwnd;
        } else {
            M().bars.erase(hwnd);
        }
    }
    // After the table is updated, because the bar reads its titles from there, and after the lock
    // is released, because ShowBar takes it.
    ShowBar(hwnd, menu != 0);
    return TRUE;
}

// Builds the menu on first request and returns the same handle afterwards. With `revert` the
// present menu is destroyed and 0 returned, and the next plain call starts again from the standard
// items.
HOSTAPI HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd)) return 0;
    HMENU existing = 0;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        auto it = M().system.find(hwnd);
        if (it != M().system.end()) existing = it->second;
        if (revert && existing != 0) {
            DestroyLocked(existing, 0);
            M().system.erase(hwnd);
        }
    }
    if (revert) return 0;
    if (existing != 0) return existing;
    HMENU h = AddMenu(true);
    // Done before the menu is entered for the window, so RedrawBarOf finds no owner and the frame
    // is not redrawn for each item added.
    AddSystemItems(h);
    std::lock_guard<std::mutex> guard(M().lock);
    M().system[hwnd] = h;
    Find(h)->window = hwnd;
    return h;
}

// The pick comes from a scripted answer if there is one, else from the modal loop if a display is
// up, else the call fails. Both kinds of pick pass EnabledCommand and are logged and delivered in
// the same way.
HOSTAPI BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd,
                            const RECT* rect) {
    (void)reserved;
    (void)rect;
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    long picked = 0;
    std::u16string text;
    bool present = false;
    std::optional<std::string> line = NextAnswerLine(present);
    if (present) {
        // The scripted pick: a command id, or "MENU <id>"; anything else picks nothing.
        std::istringstream words(line.value_or(""));
        std::string word;
        words >> word;
        if (word == "MENU" || word == "menu") words >> word;
        char* end = nullptr;
        long id = strtol(word.c_str(), &end, 10);
        // The whole word must be a positive number and name an enabled command. "MENU 120" and
        // "120" both ask for 120, while "120x" leaves `end` at the x and picks nothing.
        if (!word.empty() && *end == 0 && id > 0 &&
            EnabledCommand(menu, static_cast<UINT_PTR>(id), text))
            picked = id;
    } else if (DisplayUp()) {
        if (hwnd != 0 && !(flags & TPM_NONOTIFY))
            SendMessageW(hwnd, WM_INITMENUPOPUP, menu, MAKELPARAM(0, FALSE));
        picked = RunPopup(menu, x, y, hwnd, false);
        // Checked against the live menu, since the pop-up worked on a copy that the program may
        // have changed meanwhile. This also fetches the text for the log.
        if (picked > 0 && !EnabledCommand(menu, static_cast<UINT_PTR>(picked), text)) picked = 0;
    } else {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    RecordPick(hwnd, menu, picked > 0 ? static_cast<UINT_PTR>(picked) : 0, picked > 0 ? text : u"");
    // The caller gets the id itself, 0 for no pick, and no WM_COMMAND is posted. Without this flag
    // the return is TRUE even when nothing was picked.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(picked);
    if (picked > 0 && hwnd != 0)
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(picked), 0), 0);
    return TRUE;
}
