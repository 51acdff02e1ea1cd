// The "Static" control: text (left, centred, right), a bitmap or an icon, and with SS_NOTIFY
// a clickable one (STN_CLICKED on the button press, STN_DBLCLK on a double click).
//
// A bitmap or icon static made from a template takes its image from the resource whose number
// the template gives as its text, loaded from the dialog's module; STM_SETIMAGE replaces it.
// Without SS_CENTERIMAGE the control takes the image's size; with it, the image is centred.
// A static without SS_NOTIFY lets button presses and releases through to its parent, as the
// platform's hit test does.
#include "user/controls/controls.h"

namespace host::win {
namespace {

struct StaticState {
    HFONT font = 0;
    HGDIOBJ image = 0;  // a bitmap or an icon, as the style says
};

DWORD Kind(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & SS_TYPEMASK;
}

// Without SS_CENTERIMAGE the control is as large as its image.
void FitToImage(HWND hwnd, HGDIOBJ image) {
    if (image == 0 || (GetWindowLongW(hwnd, GWL_STYLE) & SS_CENTERIMAGE)) return;
    // Icons are drawn at their own size from the corner, in a control of any size.
    BITMAP bm{};
    if (Kind(hwnd) != SS_BITMAP || GetObjectW(image, sizeof bm, &bm) == 0) return;
    SetWindowPos(hwnd, 0, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER);
}

// A static whose colours come with the null brush paints no background of its own: what lies
// behind it shows, which is what its parent paints as its background.
void ShowParentBehind(HWND hwnd, HDC dc) {
    HWND parent = GetParent(hwnd);
    if (parent == 0) return;
    // The parent's erasing chooses colours of its own: the control's are kept.
    const COLORREF text = SetTextColor(dc, 0), back = SetBkColor(dc, 0);
    const int mode = SetBkMode(dc, OPAQUE);
    SendMessageW(parent, WM_ERASEBKGND, static_cast<WPARAM>(dc), 0);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    SetBkMode(dc, mode);
}

void Paint(HWND hwnd, StaticState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The control's font goes in first, so that the parent may choose another for it.
    HGDIOBJ old = s.font != 0 ? SelectObject(dc, s.font) : 0;
    HBRUSH brush = ControlColours(hwnd, dc, WM_CTLCOLORSTATIC);
    if (brush == static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)))
        ShowParentBehind(hwnd, dc);
    else
        FillRect(dc, &rc, brush);
    DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    DWORD kind = style & SS_TYPEMASK;
    if (kind == SS_BITMAP && s.image != 0) {
        BITMAP bm{};
        GetObjectW(s.image, sizeof bm, &bm);
        int x = 0, y = 0;
        if (style & SS_CENTERIMAGE) {
            x = (rc.right - bm.bmWidth) / 2;
            y = (rc.bottom - bm.bmHeight) / 2;
        }
        HDC memory = CreateCompatibleDC(dc);
        SelectObject(memory, s.image);
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
        DeleteDC(memory);
    } else if (kind == SS_ICON && s.image != 0) {
        DrawIcon(dc, 0, 0, static_cast<HICON>(s.image));
    } else if (kind != SS_BITMAP && kind != SS_ICON) {
        int n = GetWindowTextLengthW(hwnd);
        std::u16string text(static_cast<size_t>(n) + 1, u'\0');
        GetWindowTextW(hwnd, text.data(), n + 1);
        text.resize(static_cast<size_t>(n));
        UINT format = kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        format |= (kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP) ? DT_SINGLELINE : DT_WORDBREAK;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
    }
    if (old != 0) SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

HGDIOBJ SetImage(HWND hwnd, StaticState& s, HGDIOBJ image) {
    HGDIOBJ old = s.image;
    s.image = image;
    FitToImage(hwnd, image);
    InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = StateOf<StaticState>(hwnd);
    LRESULT common;
    if (s != nullptr && CommonMessage(hwnd, msg, wp, lp, s->font, common)) return common;
    switch (msg) {
        case WM_CREATE: {
            s = AttachState<StaticState>(hwnd);
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            DWORD kind = static_cast<DWORD>(cs->style) & SS_TYPEMASK;
            if (kind != SS_BITMAP && kind != SS_ICON) return 0;
            // The image's resource: a number (0xFFFF then the number, as templates give it,
            // or MAKEINTRESOURCE) or a name.
            LPCWSTR name = cs->lpszName;
            if (name != nullptr && !IS_INTRESOURCE(name) && name[0] == 0xFFFF)
                name = MAKEINTRESOURCEW(name[1]);
            if (name != nullptr && (IS_INTRESOURCE(name) || name[0] != 0)) {
                s->image = kind == SS_BITMAP ? LoadBitmapW(cs->hInstance, name)
                                             : LoadIconW(cs->hInstance, name);
                FitToImage(hwnd, s->image);
            }
            DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
            return 0;
        }
        case WM_NCDESTROY:
            DetachState<StaticState>(hwnd);
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_PAINT:
            if (s != nullptr) Paint(hwnd, *s);
            return 0;
        case WM_SETTEXT: {
            LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case STM_SETIMAGE:
        case STM_SETICON:
            if (s == nullptr) return 0;
            return SetImage(hwnd, *s, static_cast<HGDIOBJ>(msg == STM_SETICON ? wp : lp));
        case STM_GETIMAGE:
        case STM_GETICON:
            return s != nullptr ? s->image : 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
            if (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) {
                if (msg != WM_LBUTTONUP)
                    NotifyParent(hwnd, msg == WM_LBUTTONDBLCLK ? STN_DBLCLK : STN_CLICKED);
            } else if (auto w = LocalWindow(hwnd); w && w->parent != 0) {
                // Not a target of the mouse: the press belongs to the window beneath.
                PostMessageW(w->parent, msg, wp,
                             MAKELPARAM(GET_X_LPARAM(lp) + w->x, GET_Y_LPARAM(lp) + w->y));
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

void RegisterStaticClass() {
    RegisterControl(u"Static", StaticProc);
}

}  // namespace host::win
