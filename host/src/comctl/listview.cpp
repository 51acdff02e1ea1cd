// The list view ("SysListView32") in its report form: a header of columns (text, width,
// alignment), rows of items with the texts of their sub-items, an image from the small image
// list, item data, and a selection (one item with LVS_SINGLESEL). Other views are drawn as a
// report without its header.
//
// The parent hears, through WM_NOTIFY: LVN_ITEMCHANGED after an item's state changed (by the
// mouse, the arrows or LVM_SETITEMSTATE; one notice per item, the items losing the selection
// first), LVN_COLUMNCLICK for a press on a column's header, NM_CLICK after a press on the
// items (iItem -1 on the empty part), NM_DBLCLK on a double press, LVN_INSERTITEM,
// LVN_DELETEITEM and LVN_DELETEALLITEMS.
//
// A cell shows what fits of its text in its column, ending in an ellipsis when it is cut. When
// the rows do not fit, a vertical scroll bar lies at the right; when the columns do not fit, a
// horizontal one at the bottom (neither with LVS_NOSCROLL). The wheel scrolls the rows; the
// arrows, Page Up and Down, Home and End move the focus, and the rows scroll to keep the focused
// item in view; Left and Right scroll the columns. The header's columns are buttons that can be
// pressed, or flat with LVS_NOSORTHEADER. Column and item messages come in 8-bit and UTF-16
// forms.
#include <climits>

#include "comctl/comctl.h"
#include "user/controls/controls.h"
#include "util/codepage.h"

namespace host::win {
namespace {

// Columns name the sub-item they show, so their order on screen is independent of the order of the
// texts in an item.
struct Column {
    // Holds only the justification bits, and stays LVCFMT_LEFT for a column inserted at the front.
    int fmt = LVCFMT_LEFT;
    int cx = 60;
    int sub = 0;  // the sub-item the column shows
    std::u16string text;
};

struct Item {
    // Grows on demand: a sub-item past the end reads as empty text.
    std::vector<std::u16string> texts;  // by sub-item
    LPARAM data = 0;
    // An index into the small image list; -1 draws no image but keeps the room for one.
    int image = -1;
    // LVIS_ bits. They travel with the item when the list is sorted, and change through SetState
    // so that the parent is told.
    UINT state = 0;
};

// The state of one list window, handed to each message handler. `top` and `left` are brought back
// into range by ClampScroll, which has to follow changes to the items, the columns or the size.
struct ListState {
    HFONT font = 0;
    std::vector<Column> columns;
    std::vector<Item> items;
    // Indexed by the LVSIL_ values; only the small list is drawn and measured.
    HIMAGELIST images[3] = {0, 0, 0};
    DWORD exStyle = 0;
    int top = 0;   // the first row in view
    int left = 0;  // how far the columns are scrolled to the left, in pixels
    bool focused = false;
};

constexpr int kWheelRows = 3;          // rows scrolled per notch of the mouse wheel
constexpr int kColumnScrollStep = 16;  // pixels the columns scroll per arrow

// Read from the window each time, so a style changed later takes effect at the next layout or
// paint.
DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

bool HasHeader(HWND hwnd) {
    DWORD style = StyleOf(hwnd);
    return (style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER);
}

// The border is drawn inside the client area by Paint, so layout and hit tests must both leave out
// these 2 pixels on each side.
int Border(HWND hwnd) {
    return (StyleOf(hwnd) & WS_BORDER) || (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)
               ? 2
               : 0;
}

// Zero without a header, so that sums over the header's height need no case of their own.
int HeaderHeight(HWND hwnd, const ListState& s) {
    return HasHeader(hwnd) ? LineHeight(s.font) + 6 : 0;
}

// The taller of text and image, with a little space. A line height of 13 and images 16 high give
// max(16, 17) = 17. The result is at least 1, since cy stays 0 without images, and so it can be
// divided by.
int RowHeight(const ListState& s) {
    int cx = 0, cy = 0;
    if (s.images[LVSIL_SMALL] != 0) ImageList_GetIconSize(s.images[LVSIL_SMALL], &cx, &cy);
    return std::max(LineHeight(s.font) + 3, cy + 1);
}

int ColumnsWidth(const ListState& s) {
    int width = 0;
    for (const Column& c : s.columns) width += c.cx;
    return width;
}

bool IsReport(HWND hwnd) {
    return (StyleOf(hwnd) & LVS_TYPEMASK) == LVS_REPORT;
}

// Where the parts of the list lie in its client area: the header, the rows, and the scroll
// bars that the items and columns need.
struct Layout {
    RECT inner{};   // inside the border
    RECT header{};  // empty without a header
    RECT rows{};
    RECT vbar{}, hbar{};
    bool hasV = false, hasH = false;
    int rowH = 1;
    int perPage = 1;  // rows wholly in view
    int width = 0;    // of the columns, all together
};

// The one place where the geometry is worked out; painting, scrolling and presses on the bars take
// it from here so that they agree. It is computed afresh from the window and the state at each
// call.
Layout LayoutOf(HWND hwnd, const ListState& s) {
    Layout l;
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int b = Border(hwnd);
    // The far edges are held at the near ones, so a window smaller than its border gives an empty
    // area and not a reversed one.
    l.inner = {rc.left + b, rc.top + b, std::max(rc.left + b, rc.right - b),
               std::max(rc.top + b, rc.bottom - b)};
    l.rowH = RowHeight(s);
    const int headerH = HeaderHeight(hwnd, s);
    const bool columns = IsReport(hwnd) && !s.columns.empty();
    const int innerW = l.inner.right - l.inner.left, innerH = l.inner.bottom - l.inner.top;
    // Without report columns the list is one column as wide as its area, which never needs the
    // horizontal bar.
    l.width = columns ? ColumnsWidth(s) : innerW;
    // Each bar takes room from the other's direction: settle which are needed.
    if (!(StyleOf(hwnd) & LVS_NOSCROLL)) {
        // Computed in 64 bits so that a long list times its row height does not overflow.
        const long long itemsH = static_cast<long long>(s.items.size()) * l.rowH;
        // Two passes suffice, as a bar only takes room away. Say a bar is 16 wide, the rows need
        // 80 of 80 pixels and the columns 210 of 200: the first pass finds only the horizontal
        // bar, the second sees 80 > 64 and adds the vertical one.
        for (int pass = 0; pass < 2; ++pass) {
            l.hasV = itemsH > innerH - headerH - (l.hasH ? kScrollBarWidth : 0);
            l.hasH = columns && l.width > innerW - (l.hasV ? kScrollBarWidth : 0);
        }
    }
    const int right = std::max<int>(l.inner.left, l.inner.right - (l.hasV ? kScrollBarWidth : 0));
    const int bottom = std::max<int>(l.inner.top, l.inner.bottom - (l.hasH ? kScrollBarWidth : 0));
    // The header is cut at the bottom of a very low window, which leaves the rows empty but not
    // reversed.
    l.header = {l.inner.left, l.inner.top, right, std::min<int>(bottom, l.inner.top + headerH)};
    l.rows = {l.inner.left, l.header.bottom, right, bottom};
    if (l.hasV) l.vbar = {right, l.inner.top, l.inner.right, bottom};
    if (l.hasH) l.hbar = {l.inner.left, bottom, right, l.inner.bottom};
    // At least 1 even when no whole row fits, so that paging still moves and the scroll range
    // stays valid.
    l.perPage = std::max(1, static_cast<int>(l.rows.bottom - l.rows.top) / l.rowH);
    // The single column gives way to the vertical bar, so its width equals the visible width and
    // there is nothing to scroll sideways.
    if (!columns) l.width = right - l.inner.left;
    return l;
}

// Matches `rows.top` in LayoutOf, except in a window too low for its header, and costs no full
// layout.
int RowsTop(HWND hwnd, const ListState& s) {
    return Border(hwnd) + HeaderHeight(hwnd, s);
}

int VisibleRows(HWND hwnd, const ListState& s) {
    return LayoutOf(hwnd, s).perPage;
}

// Keeps the first row and the columns' scroll within what there is to scroll.
void ClampScroll(HWND hwnd, ListState& s) {
    Layout l = LayoutOf(hwnd, s);
    // With 25 items and 10 to a page the first row can be at most 15; a list shorter than a page
    // stays at 0.
    s.top = std::clamp(s.top, 0, std::max(0, static_cast<int>(s.items.size()) - l.perPage));
    s.left =
        std::clamp(s.left, 0, std::max(0, l.width - static_cast<int>(l.rows.right - l.rows.left)));
}

// Takes any target, even one out of range: ClampScroll corrects it, and the window is repainted
// only if the first row really moved.
void ScrollRowsTo(HWND hwnd, ListState& s, int top) {
    const int before = s.top;
    s.top = top;
    ClampScroll(hwnd, s);
    if (s.top != before) InvalidateRect(hwnd, nullptr, TRUE);
}

void ScrollColumnsTo(HWND hwnd, ListState& s, int left) {
    const int before = s.left;
    s.left = left;
    ClampScroll(hwnd, s);
    if (s.left != before) InvalidateRect(hwnd, nullptr, TRUE);
}

// Scrolls no further than needed. With 10 rows in view from row 0, item 12 gives 12 - 10 + 1 = 3
// and becomes the last row; an item above the view becomes the first.
void KeepVisible(HWND hwnd, ListState& s, int i) {
    int rows = VisibleRows(hwnd, s);
    if (i < 0) return;
    int top = s.top;
    if (i < top) top = i;
    if (i >= top + rows) top = i - rows + 1;
    ScrollRowsTo(hwnd, s, top);
}

// A negative index cast to WPARAM becomes a huge number, so this single comparison refuses it too.
bool Valid(const ListState& s, WPARAM i) {
    return i < s.items.size();
}

// Returns a reference, hence the static empty string for a missing text. The reference is good
// only until the item's texts change or the item moves.
const std::u16string& TextAt(const Item& item, int sub) {
    static const std::u16string empty;
    return sub >= 0 && sub < static_cast<int>(item.texts.size()) ? item.texts[sub] : empty;
}

void SetTextAt(Item& item, int sub, std::u16string text) {
    if (sub < 0) return;
    // Sub-items skipped over become empty texts: setting sub-item 3 of an item with one text makes
    // four.
    if (sub >= static_cast<int>(item.texts.size())) item.texts.resize(static_cast<size_t>(sub) + 1);
    item.texts[sub] = std::move(text);
}

// ---- Texts of 8-bit and UTF-16 records

template <class Char>
std::u16string Incoming(const Char* text) {
    // The value -1 is the platform's mark for a text supplied by callback (LPSTR_TEXTCALLBACK). It
    // is no address, so it must be caught before the text is read.
    if (text == nullptr || reinterpret_cast<intptr_t>(text) == -1) return u"";
    if constexpr (sizeof(Char) == 1) {
        return AnsiToWide(text);
    } else {
        return text;
    }
}

// Copies what fits and returns its length without the terminator. `max` counts the terminator:
// "Smith" with a max of 4 writes "Smi" and a zero and returns 3.
template <class Char>
int Outgoing(const std::u16string& text, Char* out, int max) {
    if (out == nullptr || max <= 0) return 0;
    if constexpr (sizeof(Char) == 1) {
        // Converted before measuring, since the caller's room is counted in 8-bit characters.
        std::string narrow = WideToAnsi(text);
        int n = std::min(static_cast<int>(narrow.size()), max - 1);
        std::copy_n(narrow.begin(), n, out);
        out[n] = 0;
        return n;
    } else {
        int n = std::min(static_cast<int>(text.size()), max - 1);
        std::copy_n(text.begin(), n, out);
        out[n] = 0;
        return n;
    }
}

// ---- Notifications

void NotifyItem(HWND hwnd, UINT code, int item, int sub, UINT newState, UINT oldState, UINT changed,
                LPARAM data) {
    // Zeroed first, so fields a notice does not use read as 0. The parent gets the address of the
    // leading header and finds the rest of the record behind it.
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    nm.lParam = data;
    NotifyParentOf(hwnd, code, &nm.hdr);
}

// Sets the state bits of `mask` in item i and tells the parent when they changed. With a
// single selection, a newly selected item takes the selection from the others first; a newly
// focused one likewise takes the focus.
void SetState(HWND hwnd, ListState& s, int i, UINT state, UINT mask) {
    // Callers may pass an index that has gone stale; it is ignored.
    if (!Valid(s, static_cast<WPARAM>(i))) return;
    bool single = (StyleOf(hwnd) & LVS_SINGLESEL) != 0;
    // The bits that no other item may keep. The focus is always exclusive, the selection only with
    // LVS_SINGLESEL.
    UINT takeAway = 0;
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && single) takeAway |= LVIS_SELECTED;
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) takeAway |= LVIS_FOCUSED;
    if (takeAway != 0) {
        // The size is read again on every turn, because each notice lets the parent change the
        // items.
        for (int k = 0; k < static_cast<int>(s.items.size()); ++k) {
            if (k == i || !(s.items[k].state & takeAway)) continue;
            // The old state is kept for the notice, which reports both values and is sent after
            // the change.
            UINT old = s.items[k].state;
            s.items[k].state &= ~takeAway;
            NotifyItem(hwnd, LVN_ITEMCHANGED, k, 0, s.items[k].state, old, LVIF_STATE,
                       s.items[k].data);
        }
    }
    // Items may have gone while the parent handled the notices.
    if (!Valid(s, static_cast<WPARAM>(i))) return;
    UINT old = s.items[i].state;
    // Only the bits in `mask` move. With old state 3 (focused and selected), mask 2 and state 0,
    // the result is 1: still focused, no longer selected.
    s.items[i].state = (old & ~mask) | (state & mask);
    // Setting bits that are already set sends no notice.
    if (s.items[i].state != old)
        NotifyItem(hwnd, LVN_ITEMCHANGED, i, 0, s.items[i].state, old, LVIF_STATE, s.items[i].data);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// ---- Messages with records

template <class LvItem>
LRESULT InsertItem(HWND hwnd, ListState& s, const LvItem* in) {
    // An item is made through its first text; sub-items are filled in afterwards with LVM_SETITEM
    // or LVM_SETITEMTEXT.
    if (in == nullptr || in->iSubItem != 0) return -1;
    // An index past the end appends and a negative one goes to the front; the index really used is
    // returned.
    int at = std::clamp(in->iItem, 0, static_cast<int>(s.items.size()));
    Item item;
    if (in->mask & LVIF_TEXT) SetTextAt(item, 0, Incoming(in->pszText));
    if (in->mask & LVIF_PARAM) item.data = in->lParam;
    if (in->mask & LVIF_IMAGE) item.image = in->iImage;
    s.items.insert(s.items.begin() + at, std::move(item));
    NotifyItem(hwnd, LVN_INSERTITEM, at, 0, 0, 0, 0, 0);
    // The state is set only once the item is in the list, so that SetState can take the selection
    // or focus from the others and send its notices. The parent has just handled LVN_INSERTITEM,
    // hence the second check of the index.
    if ((in->mask & LVIF_STATE) && Valid(s, static_cast<WPARAM>(at)))
        SetState(hwnd, s, at, in->state, in->stateMask);
    InvalidateRect(hwnd, nullptr, TRUE);
    return at;
}

template <class LvItem>
LRESULT SetItem(HWND hwnd, ListState& s, const LvItem* in) {
    if (in == nullptr || !Valid(s, static_cast<WPARAM>(in->iItem))) return FALSE;
    Item& item = s.items[in->iItem];
    // Text can be set for any sub-item, while data, image and state belong to the item as a whole
    // and are taken only with sub-item 0.
    if (in->mask & LVIF_TEXT) SetTextAt(item, in->iSubItem, Incoming(in->pszText));
    if (in->iSubItem == 0) {
        if (in->mask & LVIF_PARAM) item.data = in->lParam;
        if (in->mask & LVIF_IMAGE) item.image = in->iImage;
        // Must stay last: the notices let the parent change the items, after which the reference
        // `item` may dangle.
        if (in->mask & LVIF_STATE) SetState(hwnd, s, in->iItem, in->state, in->stateMask);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

template <class LvItem>
LRESULT GetItem(ListState& s, LvItem* out) {
    if (out == nullptr || !Valid(s, static_cast<WPARAM>(out->iItem))) return FALSE;
    const Item& item = s.items[out->iItem];
    // The record's `mask` chooses which fields are filled; the others are left as the caller had
    // them.
    if (out->mask & LVIF_TEXT) Outgoing(TextAt(item, out->iSubItem), out->pszText, out->cchTextMax);
    if (out->mask & LVIF_PARAM) out->lParam = item.data;
    if (out->mask & LVIF_IMAGE) out->iImage = item.image;
    // Only the state bits asked for in `stateMask` are returned.
    if (out->mask & LVIF_STATE) out->state = item.state & out->stateMask;
    return TRUE;
}

template <class LvItem>
LRESULT SetItemText(HWND hwnd, ListState& s, WPARAM i, const LvItem* in) {
    // The item comes from wParam here and the record gives only the sub-item and text; its mask is
    // not looked at.
    if (in == nullptr || !Valid(s, i)) return FALSE;
    SetTextAt(s.items[i], in->iSubItem, Incoming(in->pszText));
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

template <class LvItem>
LRESULT GetItemText(ListState& s, WPARAM i, LvItem* out) {
    if (out == nullptr || !Valid(s, i)) return 0;
    // The length returned is that of the text copied, which may be shorter than the text stored.
    return Outgoing(TextAt(s.items[i], out->iSubItem), out->pszText, out->cchTextMax);
}

template <class LvColumn>
LRESULT InsertColumn(HWND hwnd, ListState& s, WPARAM at, const LvColumn* in) {
    if (in == nullptr) return -1;
    Column c;
    // A position past the end appends. The comparison is made in size_t, before narrowing to int,
    // so a huge position cannot turn negative.
    int index = static_cast<int>(std::min<size_t>(at, s.columns.size()));
    // Without LVCF_SUBITEM the column shows the sub-item of its own position, the usual case of
    // columns added in order.
    c.sub = (in->mask & LVCF_SUBITEM) ? in->iSubItem : index;
    if (in->mask & LVCF_FMT) c.fmt = in->fmt & LVCFMT_JUSTIFYMASK;
    if (in->mask & LVCF_WIDTH) c.cx = std::max(in->cx, 0);
    if (in->mask & LVCF_TEXT) c.text = Incoming(in->pszText);
    // The first column is always left-aligned, as the platform draws it.
    if (index == 0) c.fmt = LVCFMT_LEFT;
    s.columns.insert(s.columns.begin() + index, std::move(c));
    InvalidateRect(hwnd, nullptr, TRUE);
    return index;
}

template <class LvColumn>
LRESULT SetColumn(HWND hwnd, ListState& s, WPARAM i, const LvColumn* in) {
    if (in == nullptr || i >= s.columns.size()) return FALSE;
    Column& c = s.columns[i];
    // The first column keeps its left alignment here as it does when inserted.
    if ((in->mask & LVCF_FMT) && i != 0) c.fmt = in->fmt & LVCFMT_JUSTIFYMASK;
    if (in->mask & LVCF_WIDTH) c.cx = std::max(in->cx, 0);
    if (in->mask & LVCF_TEXT) c.text = Incoming(in->pszText);
    if (in->mask & LVCF_SUBITEM) c.sub = in->iSubItem;
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

template <class LvColumn>
LRESULT GetColumn(ListState& s, WPARAM i, LvColumn* out) {
    if (out == nullptr || i >= s.columns.size()) return FALSE;
    const Column& c = s.columns[i];
    if (out->mask & LVCF_FMT) out->fmt = c.fmt;
    if (out->mask & LVCF_WIDTH) out->cx = c.cx;
    if (out->mask & LVCF_TEXT) Outgoing(c.text, out->pszText, out->cchTextMax);
    if (out->mask & LVCF_SUBITEM) out->iSubItem = c.sub;
    return TRUE;
}

// Measures on a screen DC with the list's font, or the DC's own when none is set. The old font
// goes back before the DC is released.
int TextWidth(HFONT font, const std::u16string& text) {
    HDC dc = GetDC(0);
    HGDIOBJ old = font != 0 ? SelectObject(dc, font) : 0;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (old != 0) SelectObject(dc, old);
    ReleaseDC(0, dc);
    return size.cx;
}

LRESULT SetColumnWidth(HWND hwnd, ListState& s, WPARAM i, int cx) {
    if (i >= s.columns.size()) return FALSE;
    Column& c = s.columns[i];
    if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
        // LVSCW_AUTOSIZE_USEHEADER lets the header's text count as well as the items'.
        int widest = cx == LVSCW_AUTOSIZE_USEHEADER ? TextWidth(s.font, c.text) : 0;
        for (const Item& item : s.items)
            widest = std::max(widest, TextWidth(s.font, TextAt(item, c.sub)));
        // Paint leaves 6 pixels on each side of a text, 12 together.
        cx = widest + 12;
        if (i == 0 && s.images[LVSIL_SMALL] != 0) {
            int w = 0, h = 0;
            ImageList_GetIconSize(s.images[LVSIL_SMALL], &w, &h);
            // The image's room in the first column. A widest text of 50 with images 16 wide gives
            // 50 + 12 + 16 + 2 = 80; Paint then puts the text from 20 to 74, which holds it.
            cx += w + 2;
        }
    }
    // Any other negative width becomes 0, a column that is not seen.
    c.cx = std::max(cx, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// ---- Mouse and keys

// The column whose header holds x, -1 for none.
int ColumnAt(HWND hwnd, const ListState& s, int x) {
    // Starts left of the window when the columns are scrolled. With a border of 2, a scroll of 30
    // and columns of 60 and 100, the first covers -28 to 31 and the second 32 to 131, so x = 40
    // finds column 1.
    int left = Border(hwnd) - s.left;
    for (size_t k = 0; k < s.columns.size(); ++k) {
        if (x >= left && x < left + s.columns[k].cx) return static_cast<int>(k);
        left += s.columns[k].cx;
    }
    return -1;
}

int ItemAt(HWND hwnd, const ListState& s, int y) {
    int top = RowsTop(hwnd, s);
    if (y < top) return -1;
    // Counts rows down from the first in view: with top 5 and rows of 17, a press 40 pixels below
    // the header is on item 5 + 2 = 7. Below the last item the answer is -1.
    int i = s.top + (y - top) / RowHeight(s);
    return i < static_cast<int>(s.items.size()) ? i : -1;
}

// A press on a scroll bar: the scroll it asks for, as WM_VSCROLL or WM_HSCROLL to the list.
bool PressBar(HWND hwnd, const ListState& s, int x, int y) {
    Layout l = LayoutOf(hwnd, s);
    const bool vertical = l.hasV && PointIn(l.vbar, x, y);
    if (!vertical && !(l.hasH && PointIn(l.hbar, x, y))) return false;
    // Built with the same arguments as in Paint, so that a press meets the bar's parts where they
    // were drawn.
    ScrollBarParts bar =
        vertical ? ScrollBarLayout(l.vbar, true, static_cast<int>(s.items.size()), l.perPage, s.top)
                 : ScrollBarLayout(l.hbar, false, l.width, l.rows.right - l.rows.left, s.left);
    const int code = ScrollBarCode(bar, x, y);
    // Sent as a message, so the press takes the same way through OnScroll as a scroll asked for
    // from outside.
    if (code >= 0) SendMessageW(hwnd, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, 0), 0);
    // A press on the bar that asks for no scroll is still used up, and does not reach the items.
    return true;
}

void Press(HWND hwnd, ListState& s, LPARAM lp, UINT code) {
    int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    // The focus is taken first, so OnFocus has run and notified the parent before any notice about
    // the press.
    SetFocus(hwnd);
    if (code != NM_RCLICK && PressBar(hwnd, s, x, y)) return;
    // Every press on the header ends here: only a single left press on a column is reported, and
    // the items' selection is left alone.
    if (HasHeader(hwnd) && y >= Border(hwnd) && y < RowsTop(hwnd, s)) {
        int column = ColumnAt(hwnd, s, x);
        if (column >= 0 && code == NM_CLICK && !(StyleOf(hwnd) & LVS_NOSORTHEADER))
            NotifyItem(hwnd, LVN_COLUMNCLICK, -1, column, 0, 0, 0, 0);
        return;
    }
    int i = ItemAt(hwnd, s, y);
    // Only a single left press changes the selection; double and right presses just report the
    // item under them.
    if (code == NM_CLICK) {
        if (i >= 0) {
            SetState(hwnd, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            KeepVisible(hwnd, s, i);
            // Without a single selection, a plain press leaves only this item selected.
            for (int k = 0; k < static_cast<int>(s.items.size()); ++k)
                if (k != i && (s.items[k].state & LVIS_SELECTED))
                    SetState(hwnd, s, k, 0, LVIS_SELECTED);
        } else {
            // A press on the empty part clears the selection but leaves the focus where it was, so
            // the arrows go on from that item.
            for (int k = 0; k < static_cast<int>(s.items.size()); ++k)
                if (s.items[k].state & LVIS_SELECTED) SetState(hwnd, s, k, 0, LVIS_SELECTED);
        }
    }
    NMITEMACTIVATE nm{};
    // The index found before the selection changed, or -1 for the empty part. This notice comes
    // after those of the state changes.
    nm.iItem = i;
    nm.ptAction = {x, y};
    NotifyParentOf(hwnd, code, &nm.hdr);
}

// SetState keeps the focus on one item at most, so the first one found is the only one.
int FocusedItem(const ListState& s) {
    for (int k = 0; k < static_cast<int>(s.items.size()); ++k)
        if (s.items[k].state & LVIS_FOCUSED) return k;
    return -1;
}

// Moves the focus and the selection to item `next` and brings it into view.
void MoveFocus(HWND hwnd, ListState& s, int next) {
    int n = static_cast<int>(s.items.size());
    // Without items the range below would be 0 to -1, which std::clamp does not allow.
    if (n == 0) return;
    // KeyTarget does not check the ends: Up on item 0 asks for -1 and Page Down may pass the last
    // item.
    next = std::clamp(next, 0, n - 1);
    // The others lose the selection first, so the parent hears of the deselected items before the
    // new one.
    for (int k = 0; k < n; ++k)
        if (k != next && (s.items[k].state & LVIS_SELECTED)) SetState(hwnd, s, k, 0, LVIS_SELECTED);
    SetState(hwnd, s, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    KeepVisible(hwnd, s, next);
}

bool MovesFocus(WPARAM key) {
    return key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT || key == VK_HOME ||
           key == VK_END;
}

// Where a key takes the focus: a row up or down; Page Down to the last row in view, or a page
// on from there; Page Up likewise to the first; Home and End to the ends. Without a focused
// item, to the first (End: the last).
int KeyTarget(HWND hwnd, const ListState& s, WPARAM key) {
    const int focus = FocusedItem(s), page = VisibleRows(hwnd, s);
    // On an empty list End gives -1, which MoveFocus drops.
    if (focus < 0) return key == VK_END ? static_cast<int>(s.items.size()) - 1 : 0;
    const int first = s.top, last = s.top + page - 1;
    switch (key) {
        case VK_UP:
            return focus - 1;
        case VK_DOWN:
            return focus + 1;
        case VK_NEXT:
            // With rows 0 to 9 in view, the first Page Down from item 3 goes to 9 and the next to
            // 18. KeepVisible then scrolls to row 9, so one row of the old page stays in view.
            return focus < last ? last : focus + page - 1;
        case VK_PRIOR:
            // The mirror image: with row 20 at the top and 10 to a page, item 25 goes to 20 and
            // then to 11.
            return focus > first ? first : focus - page + 1;
        case VK_HOME:
            return 0;
        default:  // VK_END
            return static_cast<int>(s.items.size()) - 1;
    }
}

// WM_VSCROLL's and WM_HSCROLL's codes: rows, or pixels of the columns.
void Scroll(HWND hwnd, ListState& s, bool vertical, WPARAM wp) {
    Layout l = LayoutOf(hwnd, s);
    const int at = vertical ? s.top : s.left;
    const int line = vertical ? 1 : kColumnScrollStep;
    const int page =
        vertical ? l.perPage : std::max(1, static_cast<int>(l.rows.right - l.rows.left));
    // The targets below may lie outside the range; ScrollRowsTo and ScrollColumnsTo clamp them.
    int to = at;
    switch (LOWORD(wp)) {
        case SB_LINEUP:
            to = at - line;
            break;
        case SB_LINEDOWN:
            to = at + line;
            break;
        case SB_PAGEUP:
            to = at - page;
            break;
        case SB_PAGEDOWN:
            to = at + page;
            break;
        case SB_TOP:
            to = 0;
            break;
        case SB_BOTTOM:
            // Simply past any end: clamping turns it into the last valid position.
            to = INT_MAX / 2;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The position travels in the upper 16 bits of wParam and is read as signed.
            to = static_cast<short>(HIWORD(wp));
            break;
        default:
            return;
    }
    if (vertical)
        ScrollRowsTo(hwnd, s, to);
    else
        ScrollColumnsTo(hwnd, s, to);
}

// ---- Drawing

UINT AlignOf(const Column& c) {
    // Plain comparisons work because the column's format was cut to its justification bits when it
    // was set.
    return c.fmt == LVCFMT_RIGHT ? DT_RIGHT : c.fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
}

// A cell's text within its rectangle: what fits, ending in an ellipsis when cut.
void DrawCellText(HDC dc, const std::u16string& text, RECT rc, UINT align) {
    // A column narrower than its 12 pixels of margin gives an empty or reversed rectangle, and
    // nothing is drawn.
    if (rc.right <= rc.left || text.empty()) return;
    // DT_NOPREFIX shows an ampersand as it is and does not underline the next letter. `rc` is a
    // copy because DrawTextW may write to it.
    DrawTextW(dc, text.c_str(), -1, &rc,
              align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// The header's columns: buttons that can be pressed, or flat ones parted by a line with
// LVS_NOSORTHEADER. Then the rest of the row, empty.
void PaintHeader(HWND hwnd, HDC dc, const ListState& s, const std::vector<Column>& columns,
                 const Layout& l) {
    const bool flat = (StyleOf(hwnd) & LVS_NOSORTHEADER) != 0;
    const RECT& h = l.header;
    // Draws one header cell's background, for the columns and for the empty rest alike, so that
    // both keep one look.
    auto face = [&](const RECT& cell) {
        if (!flat) {
            DrawButtonFace(dc, cell, false);
            return;
        }
        FillColour(dc, cell, COLOR_BTNFACE);
        FillColour(dc, {cell.right - 1, cell.top + 2, cell.right, cell.bottom - 2},
                   COLOR_BTNSHADOW);
        FillColour(dc, {cell.left, cell.bottom - 1, cell.right, cell.bottom}, COLOR_BTNSHADOW);
    };
    // The header moves with the columns' scroll, which keeps each title above its cells.
    int left = h.left - s.left;
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (const Column& c : columns) {
        RECT cell{left, h.top, left + c.cx, h.bottom};
        left += c.cx;
        // Columns scrolled out of view are skipped after `left` has moved on, so the next ones
        // still land in place.
        if (cell.right <= h.left || cell.left >= h.right) continue;
        face(cell);
        DrawCellText(dc, c.text, {cell.left + 6, cell.top, cell.right - 6, cell.bottom},
                     AlignOf(c));
    }
    if (left < h.right) face({std::max<int>(left, h.left), h.top, h.right, h.bottom});
}

void Paint(HWND hwnd, ListState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The items, columns, images or styles may have changed since the last scroll, so the position
    // is corrected before the layout is used.
    ClampScroll(hwnd, s);
    const Layout l = LayoutOf(hwnd, s);
    bool enabled = IsWindowEnabled(hwnd);
    HBRUSH brush = ControlColours(hwnd, dc, WM_CTLCOLOREDIT);
    FillRect(dc, &rc, brush);
    HGDIOBJ old = s.font != 0 ? SelectObject(dc, s.font) : 0;
    SetBkMode(dc, TRANSPARENT);
    std::vector<Column> columns = s.columns;
    // Other views, and a report without columns, get one column as wide as the rows that shows
    // sub-item 0. The copy leaves the list's own columns untouched.
    if (!IsReport(hwnd) || columns.empty()) columns = {Column{LVCFMT_LEFT, l.width, 0, u""}};
    const int rowH = l.rowH;
    int imageW = 0, imageH = 0;
    HIMAGELIST small = s.images[LVSIL_SMALL];
    if (small != 0) ImageList_GetIconSize(small, &imageW, &imageH);
    const bool fullRow = (s.exStyle & LVS_EX_FULLROWSELECT) != 0;
    // Without the focus the selection is hidden unless LVS_SHOWSELALWAYS is set; the items' state
    // itself does not change.
    const bool showSelection = s.focused || (StyleOf(hwnd) & LVS_SHOWSELALWAYS);
    // Rows first: what runs past the rows' area is covered by the header, the bars and the
    // border drawn after them.
    int y = l.rows.top;
    // Starts at the first row in view and stops at the bottom edge, so the cost depends on the
    // window's height and not on the number of items. The last row may be cut.
    for (int i = s.top; i < static_cast<int>(s.items.size()) && y < l.rows.bottom; ++i, y += rowH) {
        const Item& item = s.items[i];
        bool selected = (item.state & LVIS_SELECTED) && showSelection;
        int left = l.rows.left - s.left;
        for (size_t k = 0; k < columns.size(); ++k) {
            const Column& c = columns[k];
            RECT cell{left, y, left + c.cx, y + rowH};
            left += c.cx;
            if (cell.right <= l.rows.left || cell.left >= l.rows.right) continue;
            RECT text{cell.left + 6, cell.top, cell.right - 6, cell.bottom};
            if (k == 0 && small != 0) {
                if (item.image >= 0)
                    ImageList_Draw(small, item.image, dc, cell.left + 2, y + (rowH - imageH) / 2,
                                   ILD_NORMAL);
                // Set even for an item without an image, so that the texts of the first column
                // line up.
                text.left = cell.left + imageW + 4;
            }
            // Only the first column is marked, or every column with LVS_EX_FULLROWSELECT.
            bool mark = selected && (fullRow || k == 0);
            if (mark) {
                // In the first column the mark starts just before the text, leaving the image
                // unmarked.
                RECT back{k == 0 ? text.left - 2 : cell.left, cell.top, cell.right, cell.bottom};
                FillColour(dc, back, COLOR_HIGHLIGHT);
            }
            SetTextColor(dc, GetSysColor(mark      ? COLOR_HIGHLIGHTTEXT
                                         : enabled ? COLOR_WINDOWTEXT
                                                   : COLOR_GRAYTEXT));
            DrawCellText(dc, TextAt(item, c.sub), text, AlignOf(c));
        }
        // `left` is now the end of the last column, so the mark spans the columns but stops at the
        // rows' edge.
        if (s.focused && (item.state & LVIS_FOCUSED))
            DrawFocusMark(dc, {l.rows.left, y, std::min<int>(left, l.rows.right), y + rowH});
    }
    if (HasHeader(hwnd) && l.header.bottom > l.header.top) PaintHeader(hwnd, dc, s, columns, l);
    if (l.hasV)
        PaintScrollBar(
            dc, ScrollBarLayout(l.vbar, true, static_cast<int>(s.items.size()), l.perPage, s.top));
    if (l.hasH)
        PaintScrollBar(dc,
                       ScrollBarLayout(l.hbar, false, l.width, l.rows.right - l.rows.left, s.left));
    // With both bars there is a square in the corner that belongs to neither and would still show
    // parts of the rows.
    if (l.hasV && l.hasH)
        FillColour(dc, {l.vbar.left, l.hbar.top, l.vbar.right, l.hbar.bottom}, COLOR_BTNFACE);
    // The DC gets its own font back before EndPaint takes the DC.
    if (old != 0) SelectObject(dc, old);
    if (Border(hwnd) != 0) DrawEdge3d(dc, rc, false);  // over whatever ran into it
    EndPaint(hwnd, &ps);
}

// ---- The messages

LRESULT OnNcDestroy(HWND hwnd, ListState& s, UINT msg, WPARAM wp, LPARAM lp) {
    // The list owns its image lists unless LVS_SHAREIMAGELISTS is set. One handle used in two
    // places does no harm, as destroying it again finds nothing. The handles are read before the
    // state is detached.
    if (!(StyleOf(hwnd) & LVS_SHAREIMAGELISTS))
        for (HIMAGELIST list : s.images)
            if (list != 0) ImageList_Destroy(list);
    DetachState<ListState>(hwnd);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT OnPaint(HWND hwnd, ListState& s, UINT, WPARAM, LPARAM) {
    Paint(hwnd, s);
    return 0;
}

LRESULT OnGetDlgCode(HWND, ListState&, UINT, WPARAM, LPARAM) {
    // Tells a dialog to leave the arrow keys to the list and not to move between controls with
    // them.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

// WM_SETFOCUS and WM_KILLFOCUS.
LRESULT OnFocus(HWND hwnd, ListState& s, UINT msg, WPARAM, LPARAM) {
    s.focused = msg == WM_SETFOCUS;
    // The selection's colours and the focus mark both depend on the focus, so the whole list is
    // redrawn.
    InvalidateRect(hwnd, nullptr, TRUE);
    NMHDR nm{};
    NotifyParentOf(hwnd, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
    return 0;
}

// A button pressed over the list: NM_CLICK, NM_DBLCLK or NM_RCLICK to the parent.
LRESULT OnButton(HWND hwnd, ListState& s, UINT msg, WPARAM, LPARAM lp) {
    Press(hwnd, s, lp,
          msg == WM_LBUTTONDOWN     ? NM_CLICK
          : msg == WM_LBUTTONDBLCLK ? NM_DBLCLK
                                    : NM_RCLICK);
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM) {
    if (wp == VK_LEFT || wp == VK_RIGHT) {
        // Left and Right scroll by 16 pixels and change neither focus nor selection.
        ScrollColumnsTo(hwnd, s, s.left + (wp == VK_LEFT ? -1 : 1) * kColumnScrollStep);
        return 0;
    }
    if (MovesFocus(wp)) MoveFocus(hwnd, s, KeyTarget(hwnd, s, wp));
    return 0;
}

LRESULT OnMouseWheel(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM) {
    // A notch away from the user is +120 and gives 120 * 3 / 120 = 3 rows up; -120 gives 3 rows
    // down.
    ScrollRowsTo(hwnd, s, s.top - GET_WHEEL_DELTA_WPARAM(wp) * kWheelRows / WHEEL_DELTA);
    return 0;
}

// WM_VSCROLL and WM_HSCROLL.
LRESULT OnScroll(HWND hwnd, ListState& s, UINT msg, WPARAM wp, LPARAM) {
    Scroll(hwnd, s, msg == WM_VSCROLL, wp);
    return 0;
}

LRESULT OnSize(HWND hwnd, ListState& s, UINT msg, WPARAM wp, LPARAM lp) {
    // A larger window shows more rows, so a list scrolled to its end has to move back to fill it.
    ClampScroll(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT OnGetTopIndex(HWND, ListState& s, UINT, WPARAM, LPARAM) {
    return s.items.empty() ? 0 : s.top;
}

LRESULT OnGetCountPerPage(HWND hwnd, ListState& s, UINT, WPARAM, LPARAM) {
    return VisibleRows(hwnd, s);
}

template <class LvColumn>
LRESULT OnInsertColumn(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    return InsertColumn(hwnd, s, wp, reinterpret_cast<const LvColumn*>(lp));
}

template <class LvColumn>
LRESULT OnSetColumn(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    return SetColumn(hwnd, s, wp, reinterpret_cast<const LvColumn*>(lp));
}

template <class LvColumn>
LRESULT OnGetColumn(HWND, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    return GetColumn(s, wp, reinterpret_cast<LvColumn*>(lp));
}

LRESULT OnDeleteColumn(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM) {
    if (wp >= s.columns.size()) return FALSE;
    // The items keep their texts: the columns left still name the same sub-items.
    s.columns.erase(s.columns.begin() + static_cast<long>(wp));
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnSetColumnWidth(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    // The width is the signed low word, so that 0xFFFF arrives as -1, LVSCW_AUTOSIZE, and not as
    // 65535.
    return SetColumnWidth(hwnd, s, wp, static_cast<short>(LOWORD(lp)));
}

LRESULT OnGetColumnWidth(HWND, ListState& s, UINT, WPARAM wp, LPARAM) {
    return wp < s.columns.size() ? s.columns[wp].cx : 0;
}

// The header is drawn by the list itself: there is no header window.
LRESULT OnGetHeader(HWND, ListState&, UINT, WPARAM, LPARAM) {
    return 0;
}

template <class LvItem>
LRESULT OnInsertItem(HWND hwnd, ListState& s, UINT, WPARAM, LPARAM lp) {
    return InsertItem(hwnd, s, reinterpret_cast<const LvItem*>(lp));
}

template <class LvItem>
LRESULT OnSetItem(HWND hwnd, ListState& s, UINT, WPARAM, LPARAM lp) {
    return SetItem(hwnd, s, reinterpret_cast<const LvItem*>(lp));
}

template <class LvItem>
LRESULT OnGetItem(HWND, ListState& s, UINT, WPARAM, LPARAM lp) {
    return GetItem(s, reinterpret_cast<LvItem*>(lp));
}

template <class LvItem>
LRESULT OnSetItemText(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    return SetItemText(hwnd, s, wp, reinterpret_cast<const LvItem*>(lp));
}

template <class LvItem>
LRESULT OnGetItemText(HWND, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    return GetItemText(s, wp, reinterpret_cast<LvItem*>(lp));
}

LRESULT OnDeleteItem(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM) {
    if (!Valid(s, wp)) return FALSE;
    // Sent while the item is still there, so the parent gets its data and can free what it refers
    // to.
    NotifyItem(hwnd, LVN_DELETEITEM, static_cast<int>(wp), 0, 0, 0, 0, s.items[wp].data);
    // The parent may have removed items while handling the notice, so the index is checked again
    // before the erase.
    if (!Valid(s, wp)) return FALSE;
    s.items.erase(s.items.begin() + static_cast<long>(wp));
    ClampScroll(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnDeleteAllItems(HWND hwnd, ListState& s, UINT, WPARAM, LPARAM) {
    // One notice stands for the whole list, with item -1; no LVN_DELETEITEM follows for the single
    // items.
    NotifyItem(hwnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0);
    s.items.clear();
    s.top = 0;
    ClampScroll(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnGetItemCount(HWND, ListState& s, UINT, WPARAM, LPARAM) {
    return static_cast<LRESULT>(s.items.size());
}

LRESULT OnGetNextItem(HWND, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    int start = static_cast<int>(wp);
    UINT flags = LOWORD(lp);
    // The search begins after `start`, so -1 covers the whole list and each result can be passed
    // back in. With items 2 and 5 selected, -1 gives 2, 2 gives 5 and 5 gives -1.
    for (int i = std::max(start + 1, 0); i < static_cast<int>(s.items.size()); ++i) {
        UINT state = s.items[i].state;
        // Flags add up: with both given, an item must be selected and focused. With neither, the
        // next item is returned.
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
        return i;
    }
    return -1;
}

LRESULT OnSetItemState(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    auto* in = reinterpret_cast<const LVITEMW*>(lp);
    if (in == nullptr) return FALSE;
    int i = static_cast<int>(wp);
    // Index -1 means all items. It has to be handled before Valid, which would refuse it.
    if (i == -1) {
        for (int k = 0; k < static_cast<int>(s.items.size()); ++k)
            SetState(hwnd, s, k, in->state, in->stateMask);
        return TRUE;
    }
    if (!Valid(s, wp)) return FALSE;
    SetState(hwnd, s, i, in->state, in->stateMask);
    // True only when the focus bit is both set and in the mask, that is when the item is given the
    // focus; taking it away does not scroll.
    if ((in->state & in->stateMask & LVIS_FOCUSED)) KeepVisible(hwnd, s, i);
    return TRUE;
}

LRESULT OnGetItemState(HWND, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    return Valid(s, wp) ? static_cast<LRESULT>(s.items[wp].state & lp) : 0;
}

LRESULT OnGetSelectedCount(HWND, ListState& s, UINT, WPARAM, LPARAM) {
    LRESULT n = 0;
    for (const Item& item : s.items) n += (item.state & LVIS_SELECTED) != 0;
    return n;
}

LRESULT OnSortItems(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    auto compare = reinterpret_cast<PFNLVCOMPARE>(lp);
    if (compare == nullptr) return FALSE;
    // The callback compares the items' data, not their indexes or texts, and gets wParam as its
    // third argument. Items it calls equal keep their order. Selection and focus move with their
    // items, and no notices are sent.
    std::stable_sort(s.items.begin(), s.items.end(), [&](const Item& a, const Item& b) {
        return compare(a.data, b.data, static_cast<LPARAM>(wp)) < 0;
    });
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnSetImageList(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    if (wp > LVSIL_STATE) return 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    // Returns the list that was set before and does not destroy it: from here on it is the
    // caller's.
    return std::exchange(s.images[wp], static_cast<HIMAGELIST>(lp));
}

LRESULT OnGetImageList(HWND, ListState& s, UINT, WPARAM wp, LPARAM) {
    return wp <= LVSIL_STATE ? s.images[wp] : 0;
}

LRESULT OnSetExtendedStyle(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    DWORD old = s.exStyle;
    // A mask of 0 means all bits. With wParam and lParam both LVS_EX_FULLROWSELECT only that bit
    // is set; with wParam 0 the whole style is replaced by lParam.
    DWORD mask = wp != 0 ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
    s.exStyle = (old & ~mask) | (static_cast<DWORD>(lp) & mask);
    InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

LRESULT OnGetExtendedStyle(HWND, ListState& s, UINT, WPARAM, LPARAM) {
    return s.exStyle;
}

LRESULT OnEnsureVisible(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM) {
    if (!Valid(s, wp)) return FALSE;
    KeepVisible(hwnd, s, static_cast<int>(wp));
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnGetItemRect(HWND hwnd, ListState& s, UINT, WPARAM wp, LPARAM lp) {
    auto* out = reinterpret_cast<RECT*>(lp);
    if (out == nullptr || !Valid(s, wp)) return FALSE;
    const Layout l = LayoutOf(hwnd, s);
    // An item out of view still gets its place: item 3 with row 5 at the top and rows of 20 lies
    // 40 pixels above the rows' area.
    int y = l.rows.top + (static_cast<int>(wp) - s.top) * l.rowH;
    int left = l.rows.left - s.left;
    *out = {left, y, left + l.width, y + l.rowH};
    return TRUE;
}

// The messages the list answers and their handlers. The A and W forms share one template and
// differ only in the record's type; the state itself keeps UTF-16 text. A new message needs a
// handler of this signature and a line here.
constexpr MessageHandler<ListState> kMessages[] = {
    {WM_NCDESTROY, &OnNcDestroy},
    {WM_PAINT, &OnPaint},
    {WM_GETDLGCODE, &OnGetDlgCode},
    {WM_SETFOCUS, &OnFocus},
    {WM_KILLFOCUS, &OnFocus},
    {WM_LBUTTONDOWN, &OnButton},
    {WM_LBUTTONDBLCLK, &OnButton},
    {WM_RBUTTONDOWN, &OnButton},
    {WM_RBUTTONDBLCLK, &OnButton},
    {WM_KEYDOWN, &OnKeyDown},
    {WM_MOUSEWHEEL, &OnMouseWheel},
    {WM_VSCROLL, &OnScroll},
    {WM_HSCROLL, &OnScroll},
    {WM_SIZE, &OnSize},
    {LVM_GETTOPINDEX, &OnGetTopIndex},
    {LVM_GETCOUNTPERPAGE, &OnGetCountPerPage},
    {LVM_INSERTCOLUMNW, &OnInsertColumn<LVCOLUMNW>},
    {LVM_INSERTCOLUMNA, &OnInsertColumn<LVCOLUMNA>},
    {LVM_SETCOLUMNW, &OnSetColumn<LVCOLUMNW>},
    {LVM_SETCOLUMNA, &OnSetColumn<LVCOLUMNA>},
    {LVM_GETCOLUMNW, &OnGetColumn<LVCOLUMNW>},
    {LVM_GETCOLUMNA, &OnGetColumn<LVCOLUMNA>},
    {LVM_DELETECOLUMN, &OnDeleteColumn},
    {LVM_SETCOLUMNWIDTH, &OnSetColumnWidth},
    {LVM_GETCOLUMNWIDTH, &OnGetColumnWidth},
    {LVM_GETHEADER, &OnGetHeader},
    {LVM_INSERTITEMW, &OnInsertItem<LVITEMW>},
    {LVM_INSERTITEMA, &OnInsertItem<LVITEMA>},
    {LVM_SETITEMW, &OnSetItem<LVITEMW>},
    {LVM_SETITEMA, &OnSetItem<LVITEMA>},
    {LVM_GETITEMW, &OnGetItem<LVITEMW>},
    {LVM_GETITEMA, &OnGetItem<LVITEMA>},
    {LVM_SETITEMTEXTW, &OnSetItemText<LVITEMW>},
    {LVM_SETITEMTEXTA, &OnSetItemText<LVITEMA>},
    {LVM_GETITEMTEXTW, &OnGetItemText<LVITEMW>},
    {LVM_GETITEMTEXTA, &OnGetItemText<LVITEMA>},
    {LVM_DELETEITEM, &OnDeleteItem},
    {LVM_DELETEALLITEMS, &OnDeleteAllItems},
    {LVM_GETITEMCOUNT, &OnGetItemCount},
    {LVM_GETNEXTITEM, &OnGetNextItem},
    {LVM_SETITEMSTATE, &OnSetItemState},
    {LVM_GETITEMSTATE, &OnGetItemState},
    {LVM_GETSELECTEDCOUNT, &OnGetSelectedCount},
    {LVM_SORTITEMS, &OnSortItems},
    {LVM_SETIMAGELIST, &OnSetImageList},
    {LVM_GETIMAGELIST, &OnGetImageList},
    {LVM_SETEXTENDEDLISTVIEWSTYLE, &OnSetExtendedStyle},
    {LVM_GETEXTENDEDLISTVIEWSTYLE, &OnGetExtendedStyle},
    {LVM_ENSUREVISIBLE, &OnEnsureVisible},
    {LVM_GETITEMRECT, &OnGetItemRect},
};

}  // namespace

// Called from RegisterCommonControlClasses along with the other common controls.
void RegisterListViewClass() {
    RegisterControl(WC_LISTVIEWW, TableProc<ListState, kMessages>);
}

}  // namespace host::win
