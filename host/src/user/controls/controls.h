// What the host's control classes share: their registration, their state in the window's extra
// bytes, notifications to the parent, colours asked of the parent, and classic-look drawing.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/base.h"
#include "host/commctrl.h"
#include "host/dialog.h"
#include "user/window_table.h"

namespace host::win {

// The module that owns the host's own classes.
constexpr HINSTANCE kHostModule = 0xFFFFFFF0u;

// Registers the host's control classes once per process (CreateWindowEx calls it).
void RegisterControlClasses();
void RegisterStaticClass();
void RegisterButtonClass();
void RegisterEditClass();
void RegisterComboClass();
void RegisterMenuClasses();

// A control's state lives behind the pointer in its first extra bytes; WM_NCDESTROY frees it.
template <class S>
S* StateOf(HWND hwnd) {
    return reinterpret_cast<S*>(GetWindowLongPtrW(hwnd, 0));
}
template <class S>
S* AttachState(HWND hwnd) {
    auto* s = new S;
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
    return s;
}
template <class S>
void DetachState(HWND hwnd) {
    delete StateOf<S>(hwnd);
    SetWindowLongPtrW(hwnd, 0, 0);
}
ATOM RegisterControl(const char16_t* name, WNDPROC proc);

// A control's messages as a table: each message the control answers names its handler, which
// gets the window, the control's state and the message. Messages without a row go on to
// DefWindowProcW.
template <class S>
struct MessageHandler {
    UINT msg;
    LRESULT (*handle)(HWND hwnd, S& s, UINT msg, WPARAM wp, LPARAM lp);
};
// WM_NCDESTROY's row for a control that has nothing else to let go of.
template <class S>
LRESULT DropState(HWND hwnd, S&, UINT msg, WPARAM wp, LPARAM lp) {
    DetachState<S>(hwnd);
    return DefWindowProcW(hwnd, msg, wp, lp);
}
// The procedure of a control whose messages are a table: its state S is made at WM_CREATE
// (then `created` runs, when given), CommonMessage answers what every control answers alike,
// and the table the rest. Defined after CommonMessage below.
template <class S, const auto& table, void (*created)(HWND, S&) = nullptr>
LRESULT CALLBACK TableProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// WM_COMMAND with the control's id and the code, sent to its parent.
void NotifyParent(HWND control, WORD code);
// WM_NOTIFY to the parent: fills the record's head (window, id, code) and gives the answer.
LRESULT NotifyParentOf(HWND control, UINT code, NMHDR* head);
// The window's text, whole.
std::u16string TextOf(HWND hwnd);
// The height of a line of text in the font (0: the dialog font).
int LineHeight(HFONT font);
// A small black triangle centred in rc pointing up (0), down (1), left (2) or right (3); grey
// when disabled.
void DrawArrowGlyph(HDC dc, const RECT& rc, int direction, bool enabled);
// A raised button face (pressed: flat, one shadow line) filling rc.
void DrawButtonFace(HDC dc, const RECT& rc, bool pressed);
// A scroll bar drawn inside a control (WS_VSCROLL, WS_HSCROLL): its two arrows, the track
// between them and the thumb on it, for a range of `count` units of which `page` are in view
// from `pos`. Live: there is something to scroll (else no thumb and grey arrows).
constexpr int kScrollBarWidth = 16;  // as wide as the platform's standard one
struct ScrollBarParts {
    bool vertical = true;
    bool live = false;
    RECT less{}, more{}, track{}, thumb{};  // less: the up (or left) arrow
};
ScrollBarParts ScrollBarLayout(const RECT& bar, bool vertical, int count, int page, int pos);
void PaintScrollBar(HDC dc, const ScrollBarParts& bar);
// What a press at (x, y) asks of the bar: SB_LINEUP or SB_LINEDOWN at the arrows, SB_PAGEUP or
// SB_PAGEDOWN on the track before or after the thumb (the same codes as SB_LINELEFT...); -1
// elsewhere or when nothing scrolls.
int ScrollBarCode(const ScrollBarParts& bar, int x, int y);
bool PointIn(const RECT& r, int x, int y);
// An 8-bit text message to a UTF-16 control procedure: the strings of the combo box's and the
// edit field's messages are converted in and out. False when msg carries no text (the caller
// passes it on).
bool AnsiControlMessage(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
// Sets the DC's default colours for the control, asks the parent with msg (WM_CTLCOLOR*), and
// returns the brush to paint with (the default one when the parent answers 0).
HBRUSH ControlColours(HWND control, HDC dc, UINT msg);
// Draws a 2-pixel classic edge inside rc: raised (buttons) or sunken (edit fields, boxes).
void DrawEdge3d(HDC dc, const RECT& rc, bool raised);
// A dotted rectangle, the focus mark.
void DrawFocusMark(HDC dc, const RECT& rc);
void FillColour(HDC dc, const RECT& rc, int sysColour);
// What every control answers alike: WM_SETFONT and WM_GETFONT (the font kept in `font`),
// WM_ERASEBKGND (painting fills the background) and WM_ENABLE (repaint). True when msg was
// one of them, with its answer in result.
bool CommonMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, HFONT& font, LRESULT& result);
// True when hwnd is parent or one of its descendants.
bool IsWithin(HWND parent, HWND hwnd);
// The focus leaves `control` for `next` (0: none): when that takes it out of the dialog that
// holds the control, the dialog keeps it to give it back once it is active again (dialog.cpp).
void DialogFocusLeaves(HWND control, HWND next);

template <class S, const auto& table, void (*created)(HWND, S&)>
LRESULT CALLBACK TableProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = StateOf<S>(hwnd);
    if (s == nullptr && msg != WM_CREATE) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT common;
    if (s != nullptr && CommonMessage(hwnd, msg, wp, lp, s->font, common)) return common;
    if (msg == WM_CREATE) {
        s = AttachState<S>(hwnd);
        if (created != nullptr) created(hwnd, *s);
        return 0;
    }
    for (const MessageHandler<S>& row : table)
        if (row.msg == msg) return row.handle(hwnd, *s, msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace host::win
