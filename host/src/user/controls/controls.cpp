// The host's control classes: registration and what they share.
#include "user/controls/controls.h"

#include <mutex>

#include "comctl/comctl.h"
#include "util/codepage.h"

namespace host::win {

// The two InitCommonControls calls lead here too, so this may run many times and on several
// threads. The flag lets one caller do the work while others wait until it has finished. None of
// the registrations may call back into this function, for example by making a window through a
// path that leads here, since that call would wait on itself.
void RegisterControlClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterStaticClass();
        RegisterButtonClass();
        RegisterEditClass();
        RegisterComboClass();
        RegisterCommonControlClasses();
        RegisterMenuClasses();
    });
}

// Gives back 0 when RegisterClassW refuses the class; nothing is retried here.
ATOM RegisterControl(const char16_t* name, WNDPROC proc) {
    WNDCLASSW wc{};
    // CS_DBLCLKS makes the second press arrive as WM_LBUTTONDBLCLK, which the edit field handles
    // like a first press. CS_GLOBALCLASS lets windows made with another module's instance find the
    // class, although it belongs to kHostModule.
    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    // Room for the one pointer that AttachState stores at offset 0 and StateOf reads back.
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = kHostModule;
    wc.lpszClassName = name;
    wc.hCursor = LoadCursorW(0, IDC_ARROW);
    return RegisterClassW(&wc);
}

// The send is synchronous: the parent may read or change the control before this returns, so a
// caller's state must be consistent first. The id shares wParam with the code and keeps its low 16
// bits: id 5 with code 0x0300 arrives as 0x03000005.
void NotifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (parent == 0) return;
    SendMessageW(parent, WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(GetWindowLongW(control, GWL_ID)), code),
                 static_cast<LPARAM>(control));
}

// head may be the first member of a larger record, as the parent gets its address and can cast it
// back. A record on the caller's stack is enough, because the send returns after the parent has
// answered. Without a parent the answer is 0.
LRESULT NotifyParentOf(HWND control, UINT code, NMHDR* head) {
    head->hwndFrom = control;
    head->idFrom = static_cast<UINT_PTR>(GetWindowLongW(control, GWL_ID));
    head->code = code;
    HWND parent = GetParent(control);
    if (parent == 0) return 0;
    return SendMessageW(parent, WM_NOTIFY, head->idFrom, reinterpret_cast<LPARAM>(head));
}

std::u16string TextOf(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    // One character more than the length, for the terminator that GetWindowTextW writes; the
    // resize below drops it and keeps what was really copied.
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    n = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

int LineHeight(HFONT font) {
    HDC dc = GetDC(0);
    HGDIOBJ old = font != 0 ? SelectObject(dc, font) : 0;
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    if (old != 0) SelectObject(dc, old);
    ReleaseDC(0, dc);
    // The floor of 8 also covers a failed GetTextMetricsW, which leaves tm zeroed. FrameOf divides
    // by this height, so it must not be 0.
    return std::max<int>(tm.tmHeight, 8);
}

// Each pass fills one strip, i steps from the base towards the point. Pointing up with the centre
// at (8, 8), i = 0 fills x 5 to 11 on row 9, and i = 3 fills the single pixel (8, 6). The extra 1
// in the right and bottom values is there because FillRect leaves those edges out.
void DrawArrowGlyph(HDC dc, const RECT& rc, int direction, bool enabled) {
    // Rows (or columns) of 7, 5, 3 and 1 pixels, the widest at the glyph's base and the single
    // pixel at its point.
    const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    const int colour = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    for (int i = 0; i < 4; ++i) {
        int half = 3 - i;
        switch (direction) {
            case 0:  // up: the point on top
                FillColour(dc, {cx - half, cy + 1 - i, cx + half + 1, cy + 2 - i}, colour);
                break;
            case 1:  // down: the point below
                FillColour(dc, {cx - half, cy - 1 + i, cx + half + 1, cy + i}, colour);
                break;
            case 2:  // left: the point at the left
                FillColour(dc, {cx + 1 - i, cy - half, cx + 2 - i, cy + half + 1}, colour);
                break;
            default:  // right: the point at the right
                FillColour(dc, {cx - 2 + i, cy - half, cx - 1 + i, cy + half + 1}, colour);
                break;
        }
    }
}

// Example: a vertical bar from 0 to 100 with count 50, page 10 and pos 20 has arrows of 16 and a
// span of 68. The thumb is 68 * 10 / 50 = 13 long and starts at 16 + 55 * 20 / 40 = 43. At pos 40,
// the last one, it starts at 71 and ends at 84, exactly where the track does.
ScrollBarParts ScrollBarLayout(const RECT& bar, bool vertical, int count, int page, int pos) {
    ScrollBarParts b;
    b.vertical = vertical;
    // Along the bar: its start, its end and the arrows' length.
    const int start = vertical ? bar.top : bar.left, end = vertical ? bar.bottom : bar.right;
    // A bar shorter than two full arrows is split between them, so they do not overlap.
    const int arrow = std::min(kScrollBarWidth, (end - start) / 2);
    auto part = [&](int from, int to) {
        return vertical ? RECT{bar.left, from, bar.right, to} : RECT{from, bar.top, to, bar.bottom};
    };
    b.less = part(start, start + arrow);
    b.more = part(end - arrow, end);
    b.track = part(start + arrow, end - arrow);
    const int last = std::max(0, count - page);
    b.live = last > 0;
    // Leaves thumb empty, and keeps a zero last away from the division below.
    if (!b.live) return b;
    const int span = end - start - 2 * arrow;
    // At least 8 pixels, so that a long range still has a visible thumb, but no longer than the
    // track.
    const int thumb = std::min(span, std::max(8, span * page / std::max(count, 1)));
    const int at = start + arrow + (span - thumb) * std::clamp(pos, 0, last) / last;
    b.thumb = part(at, at + thumb);
    return b;
}

void PaintScrollBar(HDC dc, const ScrollBarParts& b) {
    FillColour(dc, b.track, COLOR_BTNHIGHLIGHT);
    DrawButtonFace(dc, b.less, false);
    DrawArrowGlyph(dc, b.less, b.vertical ? 0 : 2, b.live);
    DrawButtonFace(dc, b.more, false);
    DrawArrowGlyph(dc, b.more, b.vertical ? 1 : 3, b.live);
    if (b.live) DrawButtonFace(dc, b.thumb, false);
}

// Right and bottom edges are outside, so a point on the border between two adjoining parts belongs
// to just one of them.
bool PointIn(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

int ScrollBarCode(const ScrollBarParts& b, int x, int y) {
    // Must come first: a bar that is not live has an empty thumb, and the comparisons below would
    // be made against zeros.
    if (!b.live) return -1;
    if (PointIn(b.less, x, y)) return SB_LINEUP;
    if (PointIn(b.more, x, y)) return SB_LINEDOWN;
    if (!PointIn(b.track, x, y)) return -1;
    const int along = b.vertical ? y : x;
    if (along < (b.vertical ? b.thumb.top : b.thumb.left)) return SB_PAGEUP;
    if (along >= (b.vertical ? b.thumb.bottom : b.thumb.right)) return SB_PAGEDOWN;
    return -1;
}

void DrawButtonFace(HDC dc, const RECT& rc, bool pressed) {
    FillColour(dc, rc, COLOR_BTNFACE);
    if (!pressed) {
        DrawEdge3d(dc, rc, true);
        return;
    }
    FillColour(dc, {rc.left, rc.top, rc.right, rc.top + 1}, COLOR_BTNSHADOW);
    FillColour(dc, {rc.left, rc.bottom - 1, rc.right, rc.bottom}, COLOR_BTNSHADOW);
    FillColour(dc, {rc.left, rc.top, rc.left + 1, rc.bottom}, COLOR_BTNSHADOW);
    FillColour(dc, {rc.right - 1, rc.top, rc.right, rc.bottom}, COLOR_BTNSHADOW);
}

// result is written only when the answer is true. Converted strings live until this function
// returns, so proc has to copy what it wants to keep.
bool AnsiControlMessage(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
        case CB_ADDSTRING:
        case CB_INSERTSTRING:
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
        case CB_SELECTSTRING:
        case EM_REPLACESEL: {
            if (lp == 0) return false;
            std::u16string wide = host::AnsiToWide(reinterpret_cast<LPCSTR>(lp));
            result = proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(wide.c_str()));
            return true;
        }
        case CB_GETLBTEXT: {
            if (lp == 0) return false;
            // Asks for the length first so that the wide buffer can hold the whole item; a
            // negative answer is an error and is passed back as it is.
            LRESULT n = proc(hwnd, CB_GETLBTEXTLEN, wp, 0);
            if (n < 0) {
                result = n;
                return true;
            }
            std::u16string wide(static_cast<size_t>(n) + 1, u'\0');
            proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(wide.data()));
            wide.resize(static_cast<size_t>(n));
            std::string narrow = host::WideToAnsi(wide);
            // The caller's buffer is as large as CB_GETLBTEXTLEN said, plus the terminator.
            std::copy(narrow.begin(), narrow.end(), reinterpret_cast<LPSTR>(lp));
            reinterpret_cast<LPSTR>(lp)[narrow.size()] = 0;
            result = static_cast<LRESULT>(narrow.size());
            return true;
        }
        case EM_GETLINE: {
            // The buffer's first word gives its size, in bytes here, in characters there.
            if (lp == 0) return false;
            WORD room = *reinterpret_cast<const WORD*>(lp);
            // At least one element, so that the size word has a place even when the caller gives a
            // room of 0.
            std::u16string wide(std::max<size_t>(room, 1), u'\0');
            wide[0] = room;
            LRESULT n = proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(wide.data()));
            wide.resize(static_cast<size_t>(std::max<LRESULT>(n, 0)));
            std::string narrow = host::WideToAnsi(wide);
            // A multi-byte code page can need more bytes than there were characters, so the copy
            // stops at the caller's size. No terminator is added, as in CopyLine.
            size_t copied = std::min<size_t>(narrow.size(), room);
            std::copy_n(narrow.begin(), copied, reinterpret_cast<LPSTR>(lp));
            result = static_cast<LRESULT>(copied);
            return true;
        }
        default:
            return false;
    }
}

// The defaults are set before the parent is asked, so colours it sets on the DC are the ones that
// stay. The brush belongs to the parent or the system; callers must not delete it.
HBRUSH ControlColours(HWND control, HDC dc, UINT msg) {
    bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
    HWND parent = GetParent(control);
    LRESULT brush = parent != 0 ? SendMessageW(parent, msg, dc, static_cast<LPARAM>(control)) : 0;
    if (brush != 0) return static_cast<HBRUSH>(brush);
    return GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE);
}

void FillColour(HDC dc, const RECT& rc, int sysColour) {
    FillRect(dc, &rc, GetSysColorBrush(sysColour));
}

// The bottom and right lines run the full length and the other two stop a pixel short, so the
// top-right and bottom-left corners take the second colour. In a box 3 pixels wide the outer ring
// is drawn, but the inner one would be 1 wide and is left out.
void DrawEdge3d(HDC dc, const RECT& rc, bool raised) {
    // Outer and inner lines: top-left colour, bottom-right colour.
    const int outer[2] = {raised ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW,
                          raised ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT};
    const int inner[2] = {raised ? COLOR_BTNFACE : COLOR_3DDKSHADOW,
                          raised ? COLOR_BTNSHADOW : COLOR_BTNFACE};
    for (int ring = 0; ring < 2; ++ring) {
        const int* c = ring == 0 ? outer : inner;
        RECT r{rc.left + ring, rc.top + ring, rc.right - ring, rc.bottom - ring};
        if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
        FillColour(dc, {r.left, r.top, r.right - 1, r.top + 1}, c[0]);
        FillColour(dc, {r.left, r.top, r.left + 1, r.bottom - 1}, c[0]);
        FillColour(dc, {r.left, r.bottom - 1, r.right, r.bottom}, c[1]);
        FillColour(dc, {r.right - 1, r.top, r.right, r.bottom}, c[1]);
    }
}

// The pixels are set outright rather than inverted, so drawing the mark again does not remove it;
// the control has to repaint.
void DrawFocusMark(HDC dc, const RECT& rc) {
    for (int x = rc.left; x < rc.right; x += 2) {
        SetPixel(dc, x, rc.top, 0);
        SetPixel(dc, x, rc.bottom - 1, 0);
    }
    for (int y = rc.top; y < rc.bottom; y += 2) {
        SetPixel(dc, rc.left, y, 0);
        SetPixel(dc, rc.right - 1, y, 0);
    }
}

// TableProc and EditProc ask this before their own handling, so a table row for one of these
// messages would not be reached.
bool CommonMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, HFONT& font, LRESULT& result) {
    result = 0;
    switch (msg) {
        case WM_SETFONT:
            // The handle is kept but not owned: nothing here deletes the old font. The edit field
            // notices the change by comparing it with the font of its last layout.
            font = static_cast<HFONT>(wp);
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return true;
        case WM_GETFONT:
            result = font;
            return true;
        case WM_ERASEBKGND:
            // Claims the background is done, so each control's painting must cover its whole
            // client area or old pixels stay.
            result = 1;
            return true;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return true;
        default:
            return false;
    }
}

bool IsWithin(HWND parent, HWND hwnd) {
    // Climbs from hwnd through the parents, looking at no more than 64 windows, so a loop in the
    // chain still ends. A window that LocalWindow cannot find ends the climb with false.
    for (int depth = 0; hwnd != 0 && depth < 64; ++depth) {
        if (hwnd == parent) return true;
        auto w = LocalWindow(hwnd);
        if (!w) return false;
        hwnd = w->parent;
    }
    return false;
}

}  // namespace host::win
