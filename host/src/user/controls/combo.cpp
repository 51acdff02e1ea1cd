// The "ComboBox" control: drop-down (an edit field of its own, a child "Edit" with id 1001)
// and drop-down list (the selected item drawn in the field), sorted or in insertion order.
//
// The template's height is the height with the list dropped down; the control itself shrinks
// to the field. The list is a top-level "ComboLBox" window of the same thread under the field,
// shown without taking the activation; it is dropped by a press on the field's button (or on a
// drop-down list's field), F4 or Alt-Down, CB_SHOWDROPDOWN, and closed by a pick, a second
// press, Enter, Escape, F4 or the loss of the focus.
//
// Notifications to the parent: CBN_SELCHANGE when the user changes the selection (the arrows
// on the field or in the list, a pick in the list; never for CB_SETCURSEL), CBN_EDITUPDATE and
// CBN_EDITCHANGE when the user types in the edit field (not when the program sets the text),
// CBN_DROPDOWN before the list shows, CBN_CLOSEUP after it hides, CBN_SELENDOK before the
// close-up of a pick and CBN_SELENDCANCEL of Escape, CBN_DBLCLK on a double press in the list,
// CBN_SETFOCUS and CBN_KILLFOCUS.
//
// Sorting compares texts ignoring case; an item equal to others goes after them.
#include "user/controls/controls.h"
#include "util/utf.h"

namespace host::win {
namespace {

constexpr int kEditId = 1001;
// Painting, the press test and the edit's width all use this value, so they stay in step. For a
// field 100 wide the button starts at 100 - 2 - 16 = 82, while the edit runs from 3 for 100 - 6 -
// 16 = 78 pixels and ends at 81, one pixel short of it.
constexpr int kButtonWidth = 16;
constexpr WPARAM kVkF4 = 0x73;

struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
};

// sel, hot and top are indices into items, so code that adds or removes items has to look after
// them as well. The edit and the list can both be absent: edit stays 0 for a drop-down list, list
// is 0 while closed.
struct ComboState {
    HFONT font = 0;
    std::vector<Item> items;
    // -1 for no selection, otherwise a valid index: Select rejects values out of range, and
    // insertion and deletion shift it so that it stays on the same item.
    int sel = -1;
    HWND edit = 0;
    // The edit's procedure from before EditFrontProc was put in front of it; null until then.
    WNDPROC editProc = nullptr;
    HWND list = 0;  // the dropped list, 0 while closed
    int hot = -1;   // the item under the list's highlight
    int top = 0;    // the list's first shown item
    // Counts the field as well as the list below it, so VisibleRows takes the field's height off
    // first.
    int droppedHeight = 100;
    bool focused = false;
    bool pressed = false;
    bool quiet = false;  // the edit text is being set by the combo box itself
};

// The low two bits of the style hold the combo box's type, a number from 1 to 3 and not separate
// flags, so it is compared whole.
DWORD Kind(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & 3;
}

bool IsList(HWND hwnd) {
    return Kind(hwnd) == CBS_DROPDOWNLIST;
}

// One row of the list: the font's line and 2 pixels of air. With a line of 13 a row is 15 high and
// the field, below, 21.
int ItemHeight(const ComboState& s) {
    return LineHeight(s.font) + 2;
}

// The 6 extra pixels are 3 above and 3 below the text, the same margin at which Create and Resize
// place the edit.
int FieldHeight(const ComboState& s) {
    return ItemHeight(s) + 6;
}

// Orders by the code units of the folded texts, not by the rules of a language. The result is -1,
// 0 or 1.
int Compare(const std::u16string& a, const std::u16string& b) {
    std::u16string fa = FoldCase(a), fb = FoldCase(b);
    return fa < fb ? -1 : fa == fb ? 0 : 1;
}

// Keeps the control's own window text and the edit's the same. The first goes straight to
// DefWindowProcW, because a WM_SETTEXT sent to the combo box would come back here through
// ComboProc. While quiet is set, WM_COMMAND passes no edit notification on to the parent, which
// keeps the program's changes apart from typing.
void SetEditText(HWND hwnd, ComboState& s, const std::u16string& text) {
    DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (s.edit == 0) return;
    s.quiet = true;
    SendMessageW(s.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    s.quiet = false;
}

// Makes item i the selection (-1: none) and shows its text in the field.
void Select(HWND hwnd, ComboState& s, int i) {
    // An index out of range counts as no selection, so later code can index items with any sel
    // that is not negative.
    s.sel = i >= 0 && i < static_cast<int>(s.items.size()) ? i : -1;
    // With no selection a drop-down list's field is emptied, but an edit keeps its text, which may
    // be something typed that matches no item.
    if (s.sel >= 0 || IsList(hwnd)) SetEditText(hwnd, s, s.sel >= 0 ? s.items[s.sel].text : u"");
    s.hot = s.sel;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (s.list != 0) InvalidateRect(s.list, nullptr, TRUE);
}

// Searches in a circle from the item after start, which itself comes last: with 4 items and start
// 2 the order is 3, 0, 1, 2. A start of -1 or past the end begins at item 0. Case is ignored.
// Without exact, the text needs only to be the beginning of an item, so an empty text matches the
// first item looked at.
int Find(const ComboState& s, int start, const std::u16string& text, bool exact) {
    int n = static_cast<int>(s.items.size());
    if (n == 0) return CB_ERR;
    int from = start < 0 || start >= n ? 0 : start + 1;
    std::u16string folded = FoldCase(text);
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        std::u16string item = FoldCase(s.items[i].text);
        if (exact ? item == folded : item.compare(0, folded.size(), folded) == 0) return i;
    }
    return CB_ERR;
}

// Returns the index where the item went. A negative at, or one past the end, appends; CB_ADDSTRING
// without sorting and CB_INSERTSTRING with -1 rely on this.
int Insert(HWND hwnd, ComboState& s, int at, const std::u16string& text) {
    int n = static_cast<int>(s.items.size());
    if (at < 0 || at > n) at = n;
    s.items.insert(s.items.begin() + at, Item{text, 0});
    // An item put at or before the selected one pushes it down: with sel 2, an insertion at 2
    // makes it 3. A sel of -1 is below any at and stays.
    if (s.sel >= at) ++s.sel;
    if (s.list != 0) InvalidateRect(s.list, nullptr, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
    return at;
}

// Walks past each item that is less or equal and stops at the first greater one. For "b" among
// "a", "B", "c" the answer is 2, after the equal "B". This expects items already in order;
// CB_INSERTSTRING can put one elsewhere, and then the first greater item still decides.
int SortedIndex(const ComboState& s, const std::u16string& text) {
    int at = 0;
    while (at < static_cast<int>(s.items.size()) && Compare(s.items[at].text, text) <= 0) ++at;
    return at;
}

// ---- The dropped list

int VisibleRows(const ComboState& s) {
    // Only whole rows count. With a height of 100, a field of 21 and rows of 15 this is 79 / 15 =
    // 5. The result is at least 1, so an empty list or a small template still gives a window one
    // row high.
    int rows = (s.droppedHeight - FieldHeight(s)) / ItemHeight(s);
    return std::max(1, std::min(rows, static_cast<int>(s.items.size())));
}

// Scrolls no further than needed to show item i. With 5 rows and top 0, item 7 moves top to 3,
// which shows items 3 to 7. For -1 the scroll position stays.
void KeepVisible(ComboState& s, int i) {
    int rows = VisibleRows(s);
    if (i < 0) return;
    if (i < s.top) s.top = i;
    if (i >= s.top + rows) s.top = i - rows + 1;
}

void CloseList(HWND hwnd, ComboState& s, bool notify) {
    if (s.list == 0) return;
    HWND list = s.list;
    // Cleared before the window is destroyed, so a nested call finds the list already closed and
    // returns at once.
    s.list = 0;
    // Cuts the link to the combo box; ListProc and PaintList take 0 as "no state" during the
    // destruction.
    SetWindowLongPtrW(list, GWL_USERDATA, 0);
    DestroyWindow(list);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Sent last, so the parent's handler already sees the closed state.
    if (notify) NotifyParent(hwnd, CBN_CLOSEUP);
}

void OpenList(HWND hwnd, ComboState& s) {
    if (s.list != 0 || !IsWindowEnabled(hwnd)) return;
    // Sent before anything is measured, so items the parent adds in its handler are counted in the
    // list's height.
    NotifyParent(hwnd, CBN_DROPDOWN);
    RECT field;
    GetWindowRect(hwnd, &field);
    // The 2 pixels are the frame's top and bottom lines, which PaintList draws inside the client
    // area: 5 rows of 15 give 77.
    int height = VisibleRows(s) * ItemHeight(s) + 2;
    // The end of the parent chain becomes the popup's owner, since the combo box itself is
    // normally a child window.
    HWND top = hwnd;
    while (GetParent(top) != 0) top = GetParent(top);
    s.hot = s.sel;
    s.top = 0;
    KeepVisible(s, s.sel);
    s.list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", u"",
                             WS_POPUP | WS_BORDER, field.left, field.bottom,
                             field.right - field.left, height, top, 0, kHostModule, nullptr);
    if (s.list == 0) return;
    // The link has to be in place before the window shows, or the first painting would find no
    // items.
    SetWindowLongPtrW(s.list, GWL_USERDATA, static_cast<LONG_PTR>(hwnd));
    // Activating the list would take the focus from the field, and the loss of the focus closes
    // the list.
    ShowWindow(s.list, SW_SHOWNA);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// A pick in the list: the new selection, then the close-up.
void Pick(HWND hwnd, ComboState& s, int i) {
    // Compared before Select overwrites sel. Picking the item already selected closes the list
    // without CBN_SELCHANGE.
    bool changed = i != s.sel;
    Select(hwnd, s, i);
    if (changed) NotifyParent(hwnd, CBN_SELCHANGE);
    NotifyParent(hwnd, CBN_SELENDOK);
    CloseList(hwnd, s, true);
    // Marks the whole text, so the next typing replaces what was picked.
    if (s.edit != 0) SendMessageW(s.edit, EM_SETSEL, 0, -1);
}

// The arrows, on the field or in the list: the next or previous item becomes the selection.
void Step(HWND hwnd, ComboState& s, int delta) {
    int n = static_cast<int>(s.items.size());
    if (n == 0) return;
    // Without a selection either arrow goes to the first item. At the ends the index is held: of 3
    // items, a step down from 2 stays at 2, and the parent hears nothing.
    int next = s.sel < 0 ? 0 : std::clamp(s.sel + delta, 0, n - 1);
    if (next == s.sel) return;
    Select(hwnd, s, next);
    KeepVisible(s, next);
    NotifyParent(hwnd, CBN_SELCHANGE);
}

// Keys the field and its edit share; true when the key was the combo box's.
bool Key(HWND hwnd, ComboState& s, WPARAM vk, LPARAM lp) {
    // Bit 29 of a key message's lParam says that Alt was down.
    bool alt = (lp & (1L << 29)) != 0;
    // Tested before the plain arrows, as otherwise Alt+Down would move the selection.
    if (vk == kVkF4 || (alt && vk == VK_DOWN)) {
        if (s.list != 0) {
            CloseList(hwnd, s, true);
        } else {
            OpenList(hwnd, s);
        }
        return true;
    }
    if (vk == VK_UP || vk == VK_DOWN) {
        Step(hwnd, s, vk == VK_UP ? -1 : 1);
        return true;
    }
    // Enter and Escape belong to the combo box only while the list is open; otherwise false lets
    // the caller handle them.
    if (s.list != 0 && (vk == VK_RETURN || vk == VK_ESCAPE)) {
        NotifyParent(hwnd, vk == VK_RETURN ? CBN_SELENDOK : CBN_SELENDCANCEL);
        CloseList(hwnd, s, true);
        return true;
    }
    return false;
}

void PaintList(HWND list) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(list, &ps);
    RECT rc;
    GetClientRect(list, &rc);
    FillColour(dc, rc, COLOR_WINDOW);
    // The frame is one pixel on each side, which is why the rows below start at 1 and ListProc
    // takes 1 off the mouse position.
    FillColour(dc, {rc.left, rc.top, rc.right, rc.top + 1}, COLOR_WINDOWFRAME);
    FillColour(dc, {rc.left, rc.bottom - 1, rc.right, rc.bottom}, COLOR_WINDOWFRAME);
    FillColour(dc, {rc.left, rc.top, rc.left + 1, rc.bottom}, COLOR_WINDOWFRAME);
    FillColour(dc, {rc.right - 1, rc.top, rc.right, rc.bottom}, COLOR_WINDOWFRAME);
    HWND combo = static_cast<HWND>(GetWindowLongPtrW(list, GWL_USERDATA));
    auto* s = combo != 0 ? StateOf<ComboState>(combo) : nullptr;
    if (s != nullptr) {
        HGDIOBJ old = s->font != 0 ? SelectObject(dc, s->font) : 0;
        SetBkMode(dc, TRANSPARENT);
        int h = ItemHeight(*s);
        int rows = VisibleRows(*s);
        // The second test matters after a deletion: with 9 items left, 5 rows and top 5, the fifth
        // row would ask for item 9, which does not exist.
        for (int k = 0; k < rows && s->top + k < static_cast<int>(s->items.size()); ++k) {
            int i = s->top + k;
            RECT row{1, 1 + k * h, rc.right - 1, 1 + (k + 1) * h};
            bool hot = i == s->hot;
            if (hot) FillColour(dc, row, COLOR_HIGHLIGHT);
            SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            RECT text{row.left + 2, row.top, row.right - 2, row.bottom};
            DrawTextW(dc, s->items[i].text.c_str(), -1, &text,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        if (old != 0) SelectObject(dc, old);
    }
    EndPaint(list, &ps);
}

LRESULT CALLBACK ListProc(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
    HWND combo = static_cast<HWND>(GetWindowLongPtrW(list, GWL_USERDATA));
    auto* s = combo != 0 ? StateOf<ComboState>(combo) : nullptr;
    switch (msg) {
        case WM_PAINT:
            PaintList(list);
            return 0;
        // PaintList fills the whole client area itself, so erasing first would only add flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK: {
            if (s == nullptr) return 0;
            // With rows of 15, y = 32 gives 31 / 15 = row 2. The division rounds toward zero, so
            // the top frame line (y = 0) counts as row 0.
            int row = (GET_Y_LPARAM(lp) - 1) / ItemHeight(*s);
            int i = s->top + row;
            // Below the last item there is nothing to mark or pick.
            if (row < 0 || i >= static_cast<int>(s->items.size())) return 0;
            s->hot = i;
            InvalidateRect(list, nullptr, TRUE);
            if (msg == WM_LBUTTONDBLCLK) NotifyParent(combo, CBN_DBLCLK);
            // The press marks the item, the release picks it (the display gives the release
            // to the window that had the press).
            if (msg == WM_LBUTTONUP) Pick(combo, *s, i);
            return 0;
        }
        default:
            return DefWindowProcW(list, msg, wp, lp);
    }
}

// ---- The field

void PaintField(HWND hwnd, ComboState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    bool enabled = IsWindowEnabled(hwnd);
    HBRUSH brush = ControlColours(hwnd, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    FillRect(dc, &rc, brush);
    DrawEdge3d(dc, rc, false);
    RECT button{rc.right - 2 - kButtonWidth, rc.top + 2, rc.right - 2, rc.bottom - 2};
    // The button stays down while the list is open, even after the mouse is released.
    DrawButtonFace(dc, button, s.pressed || s.list != 0);
    DrawArrowGlyph(dc, button, 1, enabled);
    // With an edit the child window shows the text, so only the border and the button are drawn
    // here.
    if (IsList(hwnd)) {
        RECT text{rc.left + 3, rc.top + 3, button.left - 1, rc.bottom - 3};
        // While the list is open the highlight is shown there and not in the field.
        bool mark = s.focused && s.list == 0;
        if (mark) {
            FillColour(dc, text, COLOR_HIGHLIGHT);
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else if (!enabled) {
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        }
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = s.font != 0 ? SelectObject(dc, s.font) : 0;
        if (s.sel >= 0) {
            RECT label{text.left + 2, text.top, text.right - 1, text.bottom};
            DrawTextW(dc, s.items[s.sel].text.c_str(), -1, &label,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        if (old != 0) SelectObject(dc, old);
        if (mark) DrawFocusMark(dc, text);
    }
    EndPaint(hwnd, &ps);
}

// The edit field's procedure in front of the "Edit" class's: the combo box's keys first.
LRESULT CALLBACK EditFrontProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
    HWND combo = GetParent(edit);
    auto* s = StateOf<ComboState>(combo);
    if (s == nullptr || s->editProc == nullptr) return DefWindowProcW(edit, msg, wp, lp);
    // Alt+Down comes as a system key, which the display sends for every key pressed with Alt.
    if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && Key(combo, *s, wp, lp)) return 0;
    if (msg == WM_GETDLGCODE) {
        LRESULT code = CallWindowProcW(s->editProc, edit, msg, wp, lp);
        // With the list open, Enter and Escape must reach Key; without this flag a dialog would
        // use them for its default and cancel buttons.
        return s->list != 0 ? code | DLGC_WANTALLKEYS : code;
    }
    return CallWindowProcW(s->editProc, edit, msg, wp, lp);
}

void Create(HWND hwnd, ComboState& s, const CREATESTRUCTW& cs) {
    // Taken before the control shrinks to the field, because afterwards the template's height can
    // no longer be read from the window.
    s.droppedHeight = std::max(cs.cy, 0);
    SetWindowPos(hwnd, 0, 0, 0, cs.cx, FieldHeight(s), SWP_NOMOVE | SWP_NOZORDER);
    if (Kind(hwnd) == CBS_DROPDOWNLIST) return;
    s.edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 3, 3,
                             std::max(cs.cx - 6 - kButtonWidth, 1), FieldHeight(s) - 6, hwnd,
                             static_cast<HMENU>(kEditId), kHostModule, nullptr);
    if (s.edit == 0) return;
    // The old procedure is kept because EditFrontProc hands on to it whatever the combo box does
    // not use.
    s.editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditFrontProc)));
}

// Keeps the edit inside the 3 pixel margin and left of the button. The width is held at 1 or more
// for a very narrow control. It does nothing while there is no edit, as during the first resize in
// Create.
void Resize(HWND hwnd, ComboState& s) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    if (s.edit != 0)
        MoveWindow(s.edit, 3, 3, std::max<int>(rc.right - 6 - kButtonWidth, 1), rc.bottom - 6,
                   TRUE);
}

// Returns the length without the terminator, or CB_ERR for a bad index; an index of -1 arrives as
// a huge unsigned value and fails the same test. With out 0 only the length is given. No buffer
// size is passed, so the caller must provide room for the length plus one.
LRESULT CopyItemText(const ComboState& s, WPARAM i, LPARAM out) {
    if (i >= s.items.size()) return CB_ERR;
    const std::u16string& text = s.items[i].text;
    if (out != 0) {
        auto* buffer = reinterpret_cast<LPWSTR>(out);
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
    }
    return static_cast<LRESULT>(text.size());
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = StateOf<ComboState>(hwnd);
    // Messages that come before WM_CREATE or after WM_NCDESTROY have no state to work on.
    if (s == nullptr && msg != WM_CREATE) return DefWindowProcW(hwnd, msg, wp, lp);
    // Forwarded before CommonMessage, which may finish the message and return.
    if (msg == WM_SETFONT && s->edit != 0) SendMessageW(s->edit, WM_SETFONT, wp, lp);
    LRESULT common;
    if (s != nullptr && CommonMessage(hwnd, msg, wp, lp, s->font, common)) return common;
    switch (msg) {
        case WM_CREATE:
            s = AttachState<ComboState>(hwnd);
            Create(hwnd, *s, *reinterpret_cast<CREATESTRUCTW*>(lp));
            DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
            return 0;
        case WM_DESTROY:
            // The list is a popup and not a child, so it is closed here explicitly, without
            // telling the parent.
            CloseList(hwnd, *s, false);
            return 0;
        case WM_NCDESTROY:
            // The state ends here, so s must not be used afterwards.
            DetachState<ComboState>(hwnd);
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_SIZE:
            Resize(hwnd, *s);
            return 0;
        case WM_PAINT:
            PaintField(hwnd, *s);
            return 0;
        case WM_COMMAND:
            // From the edit field.
            if (LOWORD(wp) != kEditId || static_cast<HWND>(lp) != s->edit) return 0;
            if (HIWORD(wp) == EN_CHANGE) {
                // Copies the edit's text into the control's own window text, also when quiet is
                // set; quiet only holds back the notification.
                DefWindowProcW(hwnd, WM_SETTEXT, 0,
                               reinterpret_cast<LPARAM>(TextOf(s->edit).c_str()));
                if (!s->quiet) NotifyParent(hwnd, CBN_EDITCHANGE);
            } else if (HIWORD(wp) == EN_UPDATE && !s->quiet) {
                NotifyParent(hwnd, CBN_EDITUPDATE);
            } else if (HIWORD(wp) == EN_SETFOCUS || HIWORD(wp) == EN_KILLFOCUS) {
                bool focus = HIWORD(wp) == EN_SETFOCUS;
                // The close-up comes first, so the parent gets CBN_CLOSEUP before CBN_KILLFOCUS.
                if (!focus) CloseList(hwnd, *s, true);
                NotifyParent(hwnd, focus ? CBN_SETFOCUS : CBN_KILLFOCUS);
            }
            return 0;
        case WM_SETTEXT: {
            std::u16string text = lp != 0 ? reinterpret_cast<LPCWSTR>(lp) : u"";
            if (!IsList(hwnd)) {
                SetEditText(hwnd, *s, text);
                return TRUE;
            }
            // A drop-down list shows only its items: the text selects the one it names.
            int i = Find(*s, -1, text, true);
            // The beginning of an item counts only when no whole text matches: with "Red wine"
            // before "Red", the text "red" selects "Red".
            if (i == CB_ERR) i = Find(*s, -1, text, false);
            // With no match the selection stays as it was.
            if (i == CB_ERR) return CB_ERR;
            Select(hwnd, *s, i);
            return TRUE;
        }
        case WM_GETTEXT: {
            std::u16string text = s->edit != 0  ? TextOf(s->edit)
                                  : s->sel >= 0 ? s->items[s->sel].text
                                                : u"";
            int max = static_cast<int>(wp);
            auto* out = reinterpret_cast<LPWSTR>(lp);
            if (out == nullptr || max <= 0) return 0;
            // The size includes the terminator: with room for 4, "Green" is cut to "Gre" and 3 is
            // returned.
            int n = std::min(static_cast<int>(text.size()), max - 1);
            std::copy_n(text.begin(), n, out);
            out[n] = 0;
            return n;
        }
        case WM_GETTEXTLENGTH:
            if (s->edit != 0) return GetWindowTextLengthW(s->edit);
            return s->sel >= 0 ? static_cast<LRESULT>(s->items[s->sel].text.size()) : 0;
        case WM_GETDLGCODE:
            // The arrows are claimed so that a dialog does not use them to move the focus; the
            // remaining keys are claimed only while the list is open.
            return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->list != 0 ? DLGC_WANTALLKEYS : 0);
        case WM_SETFOCUS:
            // The edit takes the focus in the control's place. The parent then hears of it through
            // EN_SETFOCUS in WM_COMMAND, so nothing is sent here.
            if (s->edit != 0) {
                SetFocus(s->edit);
                return 0;
            }
            s->focused = true;
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            // With an edit, this is only the focus moving on; the edit's own EN_KILLFOCUS closes
            // the list and tells the parent.
            if (s->edit != 0) return 0;
            s->focused = false;
            CloseList(hwnd, *s, true);
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, CBN_KILLFOCUS);
            return 0;
        case WM_KEYDOWN:
            Key(hwnd, *s, wp, lp);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+Down opens or closes the list; other keys with Alt are the menu's.
            if (Key(hwnd, *s, wp, lp)) return 0;
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            RECT rc;
            GetClientRect(hwnd, &rc);
            bool onButton = GET_X_LPARAM(lp) >= rc.right - 2 - kButtonWidth;
            if (s->edit == 0) SetFocus(hwnd);
            // A press on the border around the edit only gives the edit the focus.
            if (!onButton && !IsList(hwnd)) {
                SetFocus(s->edit);
                return 0;
            }
            if (s->list != 0) {
                CloseList(hwnd, *s, true);
            } else {
                s->pressed = true;
                OpenList(hwnd, *s);
            }
            return 0;
        }
        case WM_LBUTTONUP:
            s->pressed = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case CB_ADDSTRING: {
            std::u16string text = lp != 0 ? reinterpret_cast<LPCWSTR>(lp) : u"";
            // The -1 makes Insert append.
            int at = (GetWindowLongW(hwnd, GWL_STYLE) & CBS_SORT) ? SortedIndex(*s, text) : -1;
            return Insert(hwnd, *s, at, text);
        }
        case CB_INSERTSTRING: {
            int at = static_cast<int>(wp);
            // -1 passes this test and appends, as does an index equal to the count; anything
            // larger is refused. The position is used as given, even with CBS_SORT.
            if (at > static_cast<int>(s->items.size())) return CB_ERR;
            return Insert(hwnd, *s, at, lp != 0 ? reinterpret_cast<LPCWSTR>(lp) : u"");
        }
        case CB_DELETESTRING: {
            if (wp >= s->items.size()) return CB_ERR;
            int i = static_cast<int>(wp);
            s->items.erase(s->items.begin() + i);
            // Deleting the selected item leaves no selection. A drop-down list's field is emptied,
            // while an edit keeps its text. If an earlier item goes, the index moves down with its
            // item: sel 3 becomes 2 after item 1 is deleted.
            if (s->sel == i) {
                s->sel = -1;
                if (IsList(hwnd)) SetEditText(hwnd, *s, u"");
            } else if (s->sel > i) {
                --s->sel;
            }
            s->hot = s->sel;
            // Keeps top on an existing item: if it was 4 and four items are left, it becomes 3;
            // with none left it is 0.
            s->top = std::min(s->top, std::max(0, static_cast<int>(s->items.size()) - 1));
            InvalidateRect(hwnd, nullptr, TRUE);
            if (s->list != 0) InvalidateRect(s->list, nullptr, TRUE);
            return static_cast<LRESULT>(s->items.size());
        }
        case CB_RESETCONTENT:
            s->items.clear();
            s->top = 0;
            s->sel = -1;
            SetEditText(hwnd, *s, u"");
            s->hot = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            if (s->list != 0) InvalidateRect(s->list, nullptr, TRUE);
            return CB_OKAY;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(s->items.size());
        case CB_GETCURSEL:
            return s->sel;
        case CB_SETCURSEL: {
            int i = static_cast<int>(wp);
            bool valid = i >= 0 && i < static_cast<int>(s->items.size());
            Select(hwnd, *s, valid ? i : -1);
            // Select leaves an edit's text alone when there is no selection, so it is cleared
            // here.
            if (!valid && s->edit != 0) SetEditText(hwnd, *s, u"");
            KeepVisible(*s, s->sel);
            // -1 clears the selection and still returns CB_ERR, so that result does not mean
            // nothing happened.
            return valid ? i : CB_ERR;
        }
        case CB_GETLBTEXT:
            return CopyItemText(*s, wp, lp);
        case CB_GETLBTEXTLEN:
            return CopyItemText(*s, wp, 0);
        case CB_GETITEMDATA:
            // An item whose data is -1 cannot be told from a bad index by this result.
            return wp < s->items.size() ? static_cast<LRESULT>(s->items[wp].data) : CB_ERR;
        case CB_SETITEMDATA:
            if (wp >= s->items.size()) return CB_ERR;
            s->items[wp].data = static_cast<ULONG_PTR>(lp);
            return TRUE;
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
            return Find(*s, static_cast<int>(wp), lp != 0 ? reinterpret_cast<LPCWSTR>(lp) : u"",
                        msg == CB_FINDSTRINGEXACT);
        // Matches by the beginning of the text. The parent is not notified, and without a match
        // the selection stays.
        case CB_SELECTSTRING: {
            int i = Find(*s, static_cast<int>(wp), lp != 0 ? reinterpret_cast<LPCWSTR>(lp) : u"",
                         false);
            if (i != CB_ERR) Select(hwnd, *s, i);
            return i;
        }
        case CB_LIMITTEXT:
            if (s->edit == 0) return CB_ERR;
            SendMessageW(s->edit, EM_LIMITTEXT, wp, 0);
            return TRUE;
        case CB_SETEDITSEL:
            if (s->edit == 0) return CB_ERR;
            // Both halves are widened with their sign, so a packed -1 reaches the edit as -1 and
            // not as 65535.
            SendMessageW(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lp))),
                         static_cast<short>(HIWORD(lp)));
            return TRUE;
        case CB_GETEDITSEL:
            if (s->edit == 0) return CB_ERR;
            return SendMessageW(s->edit, EM_GETSEL, wp, lp);
        case CB_SHOWDROPDOWN:
            if (wp) {
                OpenList(hwnd, *s);
            } else {
                CloseList(hwnd, *s, true);
            }
            // TRUE also when nothing opened, as for a disabled control; CB_GETDROPPEDSTATE tells
            // the real state.
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return s->list != 0;
        case CB_GETDROPPEDCONTROLRECT: {
            auto* out = reinterpret_cast<RECT*>(lp);
            if (out == nullptr) return CB_ERR;
            GetWindowRect(hwnd, out);
            // Gives the full height set at creation, though a list with few items drops less. The
            // field's height is the lower limit, for a template smaller than the field.
            out->bottom = out->top + std::max<int>(s->droppedHeight, FieldHeight(*s));
            return TRUE;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

// Must run before a combo box is created; OpenList also needs the "ComboLBox" class, registered
// here under the same module handle it passes.
void RegisterComboClass() {
    RegisterControl(u"ComboBox", ComboProc);
    WNDCLASSW wc{};
    // Without CS_DBLCLKS the list would get no WM_LBUTTONDBLCLK, and so the parent no CBN_DBLCLK.
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = ListProc;
    wc.hInstance = kHostModule;
    wc.lpszClassName = u"ComboLBox";
    wc.hCursor = LoadCursorW(0, IDC_ARROW);
    RegisterClassW(&wc);
}

}  // namespace host::win
