// The "Button" control: push button, default push button, check box (plain and automatic,
// two or three states), radio button and group box, in the classic look; a push button with
// an icon or bitmap (BM_SETIMAGE) shows it in place of its text, an owner-drawn one is drawn by
// its parent (WM_DRAWITEM). Checking an automatic radio button unchecks the others of its
// group.
//
// A click is a press and release of the left button inside it, Space while it has the focus,
// or BM_CLICK; it sends BN_CLICKED to the parent, after an automatic box has changed its state.
// A disabled button takes no clicks.
//
// A group box is made before the controls it frames, so its window lies above theirs: it takes
// the shape of what it draws (its frame lines and its caption), and they show through the rest.
#include "user/controls/controls.h"
#include "user/display.h"

namespace host::win {
namespace {

struct ButtonState {
    HFONT font = 0;
    HGDIOBJ image = 0;  // BM_SETIMAGE: an icon or a bitmap, drawn centred in place of the text
    WPARAM imageType = IMAGE_ICON;
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    bool shaped = false;      // a group box: its window has the shape of `shape`
    std::vector<RECT> shape;  // ... in client coordinates
};

// A group box: the frame's top line lies this far down, under the middle of the caption, which
// starts this far in and is at least this high; the line stops this far short of the caption.
constexpr int kGroupLineTop = 6, kGroupCaptionIndent = 8, kGroupCaptionHeight = 14;
constexpr int kGroupCaptionGap = 2;
// DrawEdge3d's lines: two rings.
constexpr int kEdgeWidth = 2;

DWORD TypeOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsPush(DWORD type) {
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

bool IsCheck(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE;
}

// The label in rc. With BS_MULTILINE a label given as one centred line is wrapped between
// words within rc's width instead, its lines centred in rc's height as one block.
void DrawLabel(HWND hwnd, HDC dc, ButtonState& s, RECT rc, UINT format) {
    if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = s.font != 0 ? SelectObject(dc, s.font) : 0;
    std::u16string text = TextOf(hwnd);
    const int n = static_cast<int>(text.size());
    if ((GetWindowLongW(hwnd, GWL_STYLE) & BS_MULTILINE) && (format & DT_VCENTER)) {
        format = (format & ~(DT_SINGLELINE | DT_VCENTER)) | DT_WORDBREAK;
        RECT need = rc;
        DrawTextW(dc, text.c_str(), n, &need, format | DT_CALCRECT);
        rc.top += std::max<LONG>(0, (rc.bottom - rc.top - (need.bottom - need.top)) / 2);
    }
    DrawTextW(dc, text.c_str(), n, &rc, format);
    if (old != 0) SelectObject(dc, old);
}

void DrawImage(HDC dc, const ButtonState& s, const RECT& rc) {
    if (s.imageType == IMAGE_ICON) {
        // Icons are 32 x 32 or their own size; GetObject tells neither, so centre 32.
        DrawIcon(dc, (rc.left + rc.right - 32) / 2, (rc.top + rc.bottom - 32) / 2,
                 static_cast<HICON>(s.image));
        return;
    }
    BITMAP bm{};
    if (GetObjectW(s.image, sizeof bm, &bm) == 0) return;
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, s.image);
    BitBlt(dc, (rc.left + rc.right - bm.bmWidth) / 2, (rc.top + rc.bottom - bm.bmHeight) / 2,
           bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
    DeleteDC(memory);
}

// An owner-drawn button is drawn by its parent, asked with WM_DRAWITEM.
void PaintOwnerDrawn(HWND hwnd, HDC dc, const ButtonState& s, const RECT& rc) {
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.CtlID = static_cast<UINT>(GetWindowLongW(hwnd, GWL_ID));
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) |
                   (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    di.hwndItem = hwnd;
    di.hDC = dc;
    di.rcItem = rc;
    HWND parent = GetParent(hwnd);
    if (parent != 0) SendMessageW(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

// The automatic radio buttons of the clicked one's group (from the sibling with WS_GROUP at
// or before it to the next one with WS_GROUP) lose their check.
void UncheckGroup(HWND hwnd) {
    HWND parent = GetParent(hwnd);
    if (parent == 0) return;
    std::vector<HWND> siblings;
    for (HWND c = GetWindow(parent, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT))
        siblings.push_back(c);
    auto self = std::find(siblings.begin(), siblings.end(), hwnd);
    if (self == siblings.end()) return;
    auto start = self;
    while (start != siblings.begin() && !(GetWindowLongW(*start, GWL_STYLE) & WS_GROUP)) --start;
    for (auto it = start; it != siblings.end(); ++it) {
        if (it != start && (GetWindowLongW(*it, GWL_STYLE) & WS_GROUP)) break;
        if (*it != hwnd && TypeOf(*it) == BS_AUTORADIOBUTTON)
            SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void PaintPush(HWND hwnd, HDC dc, ButtonState& s, const RECT& rc, bool isDefault) {
    HBRUSH brush = ControlColours(hwnd, dc, WM_CTLCOLORBTN);
    FillRect(dc, &rc, brush);
    RECT face = rc;
    if (isDefault || s.focused) {
        // The default button has a black frame around its edge.
        FillColour(dc, {rc.left, rc.top, rc.right, rc.top + 1}, COLOR_3DDKSHADOW);
        FillColour(dc, {rc.left, rc.bottom - 1, rc.right, rc.bottom}, COLOR_3DDKSHADOW);
        FillColour(dc, {rc.left, rc.top, rc.left + 1, rc.bottom}, COLOR_3DDKSHADOW);
        FillColour(dc, {rc.right - 1, rc.top, rc.right, rc.bottom}, COLOR_3DDKSHADOW);
        face = {rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
    }
    if (s.pushed) {
        FillColour(dc, {face.left, face.top, face.right, face.top + 1}, COLOR_BTNSHADOW);
        FillColour(dc, {face.left, face.bottom - 1, face.right, face.bottom}, COLOR_BTNSHADOW);
        FillColour(dc, {face.left, face.top, face.left + 1, face.bottom}, COLOR_BTNSHADOW);
        FillColour(dc, {face.right - 1, face.top, face.right, face.bottom}, COLOR_BTNSHADOW);
    } else {
        DrawEdge3d(dc, face, true);
    }
    RECT label = face;
    if (s.pushed) label = {face.left + 1, face.top + 1, face.right + 1, face.bottom + 1};
    if (s.image != 0) {
        DrawImage(dc, s, label);
    } else {
        DrawLabel(hwnd, dc, s, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (s.focused)
        DrawFocusMark(dc, {face.left + 3, face.top + 3, face.right - 3, face.bottom - 3});
}

void PaintCheck(HWND hwnd, HDC dc, ButtonState& s, const RECT& rc, DWORD type) {
    HBRUSH brush = ControlColours(hwnd, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &rc, brush);
    const int box = 13;
    int top = (rc.bottom - rc.top - box) / 2;
    RECT b{rc.left, rc.top + top, rc.left + box, rc.top + top + box};
    bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    FillColour(dc, b, s.pushed || !IsWindowEnabled(hwnd) ? COLOR_BTNFACE : COLOR_WINDOW);
    DrawEdge3d(dc, b, false);
    if (s.check != BST_UNCHECKED) {
        int colour = s.check == BST_INDETERMINATE ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT;
        if (radio) {
            FillColour(dc, {b.left + 5, b.top + 4, b.left + 8, b.top + 9}, colour);
            FillColour(dc, {b.left + 4, b.top + 5, b.left + 9, b.top + 8}, colour);
        } else {
            // A tick, three pixels thick: down from (3,5) to (5,7), then up to (9,3).
            for (int i = 0; i < 7; ++i) {
                int x = b.left + 3 + i;
                int y = b.top + (i <= 2 ? 5 + i : 7 - (i - 2));
                FillColour(dc, {x, y, x + 1, y + 3}, colour);
            }
        }
    }
    RECT label{rc.left + box + 4, rc.top, rc.right, rc.bottom};
    DrawLabel(hwnd, dc, s, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (s.focused) DrawFocusMark(dc, {label.left - 1, rc.top, rc.right, rc.bottom});
}

// The band of a group box's caption, which interrupts the frame's top line: the text's whole
// size (it is drawn without clipping) with a gap at either end; empty without a caption.
RECT CaptionBand(HWND hwnd, HDC dc, const ButtonState& s) {
    std::u16string text = TextOf(hwnd);
    if (text.empty()) return {};
    RECT rc;
    GetClientRect(hwnd, &rc);
    RECT band{rc.left + kGroupCaptionIndent, rc.top, rc.right - kGroupCaptionIndent,
              rc.top + kGroupCaptionHeight};
    HGDIOBJ old = s.font != 0 ? SelectObject(dc, s.font) : 0;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &band,
              DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    if (old != 0) SelectObject(dc, old);
    band.bottom = std::max<LONG>(band.bottom, rc.top + kGroupCaptionHeight);
    band.left -= kGroupCaptionGap;
    band.right += kGroupCaptionGap;
    return band;
}

// What a group box draws: its frame's four lines and the band of its caption.
std::vector<RECT> GroupBoxParts(HWND hwnd, HDC dc, const ButtonState& s) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int top = rc.top + kGroupLineTop;
    std::vector<RECT> parts{{rc.left, top, rc.right, top + kEdgeWidth},
                            {rc.left, rc.bottom - kEdgeWidth, rc.right, rc.bottom},
                            {rc.left, top, rc.left + kEdgeWidth, rc.bottom},
                            {rc.right - kEdgeWidth, top, rc.right, rc.bottom}};
    RECT band = CaptionBand(hwnd, dc, s);
    if (band.right > band.left) parts.push_back(band);
    // A box too small for its lines or caption: only what lies inside it.
    for (RECT& part : parts) {
        part = {std::max(part.left, rc.left), std::max(part.top, rc.top),
                std::min(part.right, rc.right), std::min(part.bottom, rc.bottom)};
        if (part.right <= part.left || part.bottom <= part.top) part = {};
    }
    return parts;
}

bool SameParts(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RECT& x, const RECT& y) {
        return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
    });
}

// Keeps a group box's window in the shape of what it draws, and gives a button that is no
// longer one its whole window back. Without the display's SHAPE extension it stays a rectangle.
void Reshape(HWND hwnd, HDC dc, ButtonState& s) {
    if (TypeOf(hwnd) != BS_GROUPBOX) {
        if (s.shaped) ShapeXWindow(hwnd, nullptr);
        s.shaped = false;
        return;
    }
    std::vector<RECT> parts = GroupBoxParts(hwnd, dc, s);
    if (s.shaped && SameParts(parts, s.shape)) return;
    s.shaped = ShapeXWindow(hwnd, &parts);
    s.shape = std::move(parts);
}

void Paint(HWND hwnd, ButtonState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD type = TypeOf(hwnd);
    Reshape(hwnd, dc, s);
    if (type == BS_OWNERDRAW) {
        PaintOwnerDrawn(hwnd, dc, s, rc);
    } else if (IsPush(type)) {
        PaintPush(hwnd, dc, s, rc, type == BS_DEFPUSHBUTTON);
    } else if (type == BS_GROUPBOX) {
        HBRUSH brush = ControlColours(hwnd, dc, WM_CTLCOLORSTATIC);
        FillRect(dc, &rc, brush);
        RECT frame{rc.left, rc.top + kGroupLineTop, rc.right, rc.bottom};
        DrawEdge3d(dc, frame, false);
        // The caption's band in the background's colour, the line broken under it.
        RECT band = CaptionBand(hwnd, dc, s);
        FillRect(dc, &band, brush);
        RECT label{rc.left + kGroupCaptionIndent, rc.top, rc.right - kGroupCaptionIndent,
                   rc.top + kGroupCaptionHeight};
        DrawLabel(hwnd, dc, s, label, DT_LEFT | DT_SINGLELINE);
    } else {
        PaintCheck(hwnd, dc, s, rc, type);
    }
    EndPaint(hwnd, &ps);
}

void Click(HWND hwnd, ButtonState& s) {
    DWORD type = TypeOf(hwnd);
    if (type == BS_AUTOCHECKBOX) s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    if (type == BS_AUTO3STATE) s.check = (s.check + 1) % 3;
    if (type == BS_AUTORADIOBUTTON) {
        s.check = BST_CHECKED;
        UncheckGroup(hwnd);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, BN_CLICKED);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = StateOf<ButtonState>(hwnd);
    if (s == nullptr && msg != WM_CREATE) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT common;
    if (s != nullptr && CommonMessage(hwnd, msg, wp, lp, s->font, common)) return common;
    switch (msg) {
        case WM_CREATE:
            AttachState<ButtonState>(hwnd);
            return 0;
        case WM_NCDESTROY:
            DetachState<ButtonState>(hwnd);
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_PAINT:
            Paint(hwnd, *s);
            return 0;
        case WM_SIZE:
            // The new size's shape now, not at the next paint: the window is already its size.
            if (TypeOf(hwnd) == BS_GROUPBOX) {
                HDC dc = GetDC(hwnd);
                Reshape(hwnd, dc, *s);
                ReleaseDC(hwnd, dc);
            }
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_SETTEXT: {
            LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case WM_GETDLGCODE: {
            DWORD type = TypeOf(hwnd);
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (IsPush(type)) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
                return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            return DLGC_BUTTON;
        }
        case WM_NCHITTEST:
            // A group box lies above the controls it frames: the mouse goes through it.
            if (TypeOf(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            s->focused = msg == WM_SETFOCUS;
            if (msg == WM_KILLFOCUS) s->pushed = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY)
                NotifyParent(hwnd, msg == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:  // a quick second press is a press
            if (TypeOf(hwnd) == BS_GROUPBOX) return 0;
            s->pushed = true;
            SetFocus(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_LBUTTONUP: {
            if (!s->pushed) return 0;
            s->pushed = false;
            RECT rc;
            GetClientRect(hwnd, &rc);
            int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
            if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) {
                Click(hwnd, *s);
            } else {
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (wp == VK_SPACE && TypeOf(hwnd) != BS_GROUPBOX) {
                s->pushed = true;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_KEYUP:
            if (wp == VK_SPACE && s->pushed) {
                s->pushed = false;
                Click(hwnd, *s);
            }
            return 0;
        case BM_CLICK:
            if (IsWindowEnabled(hwnd) && TypeOf(hwnd) != BS_GROUPBOX) Click(hwnd, *s);
            return 0;
        case BM_GETCHECK:
            return s->check;
        case BM_SETCHECK:
            if (IsCheck(TypeOf(hwnd)) || TypeOf(hwnd) == BS_RADIOBUTTON ||
                TypeOf(hwnd) == BS_AUTORADIOBUTTON) {
                UINT check =
                    static_cast<UINT>(wp) > BST_INDETERMINATE ? BST_CHECKED : static_cast<UINT>(wp);
                if (check != s->check) InvalidateRect(hwnd, nullptr, TRUE);
                s->check = check;
            }
            return 0;
        case BM_SETIMAGE: {
            if (wp != IMAGE_ICON && wp != IMAGE_BITMAP) return 0;
            HGDIOBJ old = s->image;
            s->image = static_cast<HGDIOBJ>(lp);
            s->imageType = wp;
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case BM_GETIMAGE:
            return wp == s->imageType ? s->image : 0;
        case BM_GETSTATE:
            return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
        case BM_SETSTATE:
            s->pushed = wp != 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case BM_SETSTYLE: {
            DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
            style = (style & ~0xFFFFu) | (static_cast<DWORD>(wp) & 0xFFFFu);
            SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

void RegisterButtonClass() {
    RegisterControl(u"Button", ButtonProc);
}

}  // namespace host::win
