// The "Edit" control, one line: typing, Backspace and Delete at the caret, the arrows, a length
// limit (EM_LIMITTEXT), password and read-only fields, digits only (ES_NUMBER), and the
// notifications EN_SETFOCUS, EN_KILLFOCUS, EN_UPDATE and EN_CHANGE (after typing and after
// WM_SETTEXT), EN_MAXTEXT when typing meets the limit.
//
// The text is the control's own: a password field's never becomes the window's title, which
// other programs on the display could read.
#include "user/controls/controls.h"

namespace host::win {
namespace {

constexpr WPARAM kVkDelete = 0x2E, kVkHome = 0x24, kVkEnd = 0x23;
constexpr size_t kNoLimit = 0x7FFFFFFE;

struct EditState {
    HFONT font = 0;
    std::u16string text;
    size_t caret = 0;
    size_t limit = kNoLimit;
    char16_t passwordChar = u'*';
    bool focused = false;
};

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

std::u16string Shown(HWND hwnd, const EditState& s) {
    if (StyleOf(hwnd) & ES_PASSWORD) return std::u16string(s.text.size(), s.passwordChar);
    return s.text;
}

// Keeps the window's title in step, for what other programs read, except for passwords.
void Changed(HWND hwnd, EditState& s, bool notify) {
    if (!(StyleOf(hwnd) & ES_PASSWORD))
        DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
    InvalidateRect(hwnd, nullptr, TRUE);
    if (notify) {
        NotifyParent(hwnd, EN_UPDATE);
        NotifyParent(hwnd, EN_CHANGE);
    }
}

void Paint(HWND hwnd, EditState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = StyleOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    // Read-only and disabled fields ask for the colours of statics, as the platform does.
    HBRUSH brush = ControlColours(
        hwnd, dc, (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &rc, brush);
    bool border = (style & WS_BORDER) || (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    RECT inner = rc;
    if (border) {
        DrawEdge3d(dc, rc, false);
        inner = {rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
    }
    RECT text{inner.left + 1, inner.top, inner.right - 1, inner.bottom};
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    format |= (style & ES_CENTER) ? DT_CENTER : (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    HGDIOBJ old = s.font != 0 ? SelectObject(dc, s.font) : 0;
    std::u16string shown = Shown(hwnd, s);
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &text, format);
    if (s.focused) {
        SIZE all{}, before{};
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &all);
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(s.caret), &before);
        int width = text.right - text.left;
        int left = text.left;
        if (style & ES_CENTER) left += (width - all.cx) / 2;
        if (style & ES_RIGHT) left = text.right - all.cx;
        int top = text.top + (text.bottom - text.top - before.cy) / 2;
        RECT caret{left + before.cx, std::max(top, text.top), left + before.cx + 1,
                   std::min(top + before.cy, text.bottom)};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    if (old != 0) SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

void Type(HWND hwnd, EditState& s, char16_t c) {
    DWORD style = StyleOf(hwnd);
    if (style & ES_READONLY) {
        MessageBeep(0);
        return;
    }
    if (c == 0x08) {
        if (s.caret == 0) return;
        s.text.erase(--s.caret, 1);
        Changed(hwnd, s, true);
        return;
    }
    if (c < 0x20) return;
    if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return;
    }
    if (s.text.size() >= s.limit) {
        NotifyParent(hwnd, EN_MAXTEXT);
        return;
    }
    s.text.insert(s.caret++, 1, c);
    Changed(hwnd, s, true);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = StateOf<EditState>(hwnd);
    if (s == nullptr && msg != WM_CREATE) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT common;
    if (s != nullptr && CommonMessage(hwnd, msg, wp, lp, s->font, common)) return common;
    switch (msg) {
        case WM_CREATE: {
            s = AttachState<EditState>(hwnd);
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            if (cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName) &&
                cs->lpszName[0] != 0xFFFF)
                s->text = cs->lpszName;
            s->caret = s->text.size();
            if (StyleOf(hwnd) & ES_PASSWORD)
                DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
            return 0;
        }
        case WM_NCDESTROY:
            DetachState<EditState>(hwnd);
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_PAINT:
            Paint(hwnd, *s);
            return 0;
        case WM_SETTEXT:
            s->text = lp != 0 ? reinterpret_cast<LPCWSTR>(lp) : u"";
            s->caret = s->text.size();
            Changed(hwnd, *s, true);
            return TRUE;
        case WM_GETTEXT: {
            int max = static_cast<int>(wp);
            auto* out = reinterpret_cast<LPWSTR>(lp);
            if (out == nullptr || max <= 0) return 0;
            int n = std::min(static_cast<int>(s->text.size()), max - 1);
            std::copy_n(s->text.begin(), n, out);
            out[n] = 0;
            return n;
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(s->text.size());
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            s->focused = msg == WM_SETFOCUS;
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetFocus(hwnd);
            return 0;
        case WM_CHAR:
            Type(hwnd, *s, static_cast<char16_t>(wp));
            return 0;
        case WM_KEYDOWN:
            if (wp == VK_LEFT && s->caret > 0) --s->caret;
            if (wp == VK_RIGHT && s->caret < s->text.size()) ++s->caret;
            if (wp == kVkHome) s->caret = 0;
            if (wp == kVkEnd) s->caret = s->text.size();
            if (wp == kVkDelete && s->caret < s->text.size() && !(StyleOf(hwnd) & ES_READONLY)) {
                s->text.erase(s->caret, 1);
                Changed(hwnd, *s, true);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case EM_LIMITTEXT:
            s->limit = wp == 0 ? kNoLimit : static_cast<size_t>(wp);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(s->limit);
        case EM_SETREADONLY: {
            DWORD style = StyleOf(hwnd);
            style = wp ? (style | ES_READONLY) : (style & ~static_cast<DWORD>(ES_READONLY));
            SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case EM_SETPASSWORDCHAR:
            s->passwordChar = static_cast<char16_t>(wp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case EM_GETSEL:
            return MAKELONG(s->caret, s->caret);
        case EM_SETSEL:
            // No selection is kept: the caret goes to the end of the range.
            s->caret = lp < 0 || static_cast<size_t>(lp) > s->text.size() ? s->text.size()
                                                                          : static_cast<size_t>(lp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

void RegisterEditClass() {
    RegisterControl(u"Edit", EditProc);
}

}  // namespace host::win
