// The host's control classes: registration and what they share.
#include "user/controls/controls.h"

#include <mutex>

namespace host::win {

void RegisterControlClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterStaticClass();
        RegisterButtonClass();
        RegisterEditClass();
    });
}

ATOM RegisterControl(const char16_t* name, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = kHostModule;
    wc.lpszClassName = name;
    return RegisterClassW(&wc);
}

void NotifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (parent == 0) return;
    SendMessageW(parent, WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(GetWindowLongW(control, GWL_ID)), code),
                 static_cast<LPARAM>(control));
}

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

bool CommonMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, HFONT& font, LRESULT& result) {
    result = 0;
    switch (msg) {
        case WM_SETFONT:
            font = static_cast<HFONT>(wp);
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return true;
        case WM_GETFONT:
            result = font;
            return true;
        case WM_ERASEBKGND:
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
    for (int depth = 0; hwnd != 0 && depth < 64; ++depth) {
        if (hwnd == parent) return true;
        auto w = LocalWindow(hwnd);
        if (!w) return false;
        hwnd = w->parent;
    }
    return false;
}

}  // namespace host::win
