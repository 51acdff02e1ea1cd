// The Windows CE command bar: one band across the top of a window holding its menu, its buttons
// and the adornments, in place of a desktop window's menu bar and push buttons.
//
// The menu is a band of the menu bar's own (user/menu.cpp) inside the bar, so its titles and
// pop-ups look and track as a menu bar's do; the bar passes the band's WM_COMMAND and
// WM_INITMENUPOPUP on to its parent. The buttons' images are one image list per bar, filled
// bitmap by bitmap. The layout is computed afresh whenever it is asked for: hidden buttons take
// no room, separators a narrow gap, and the adornments stand at the right end. The bar spans its
// parent's client area, and keeps to it as the parent is sized (FitCommandBars).
#include "comctl/comctl.h"
#include "host/menu.h"
#include "user/controls/controls.h"
#include "util/utf.h"

namespace host::win {
namespace {

// Implements the command bar as a window class whose state, a BarState, hangs on each bar window.
// The exported functions check their handle with Bar() and then change that state or send the bar
// a message, which kMessages routes to a handler. Painting, hit-testing and TB_GETITEMRECT share
// Layout(), so what is drawn and what can be clicked agree. A click is a press recorded in
// `pressed` and a release over the same item, after which Activate() notifies the parent.
// RegisterCommandBarClass() must have run before a bar can be created.
constexpr int kBarHeight = 26;
constexpr int kSeparatorWidth = 6;
constexpr int kAdornmentWidth = 21;
constexpr COLORREF kTransparent = 0x00C0C0C0;  // light grey: the buttons' background

struct Button {
    TBBUTTON b{};
};

// What an adornment does when it is clicked.
enum class Adornment { Help, Ok, Close };

struct BarState {
    HFONT font = 0;
    HMENU menu = 0;
    // 0 until TakeMenu succeeds; a bar takes one menu, and Layout starts the buttons after this
    // band.
    HWND band = 0;
    int bandWidth = 0;
    std::vector<Button> buttons;
    HIMAGELIST images = 0;
    // These sizes give the buttons their dimensions even before there are images; the first bitmap
    // added replaces them, and later ones must match.
    int imageWidth = 16, imageHeight = 15;
    bool adorned = false;
    DWORD adornments = 0;
    int pressed = -1;  // the item the pointer went down on: a button index, or -2 - adornment
};

// An item refers to its button by index, so a list of items holds good only until the buttons
// change. The adornment counts only when button is -1.
struct Item {
    RECT rect;
    int button = -1;  // index into buttons, or -1 for an adornment
    Adornment adornment = Adornment::Close;
};

// The image is drawn 3 pixels in, which leaves 4 on its right, enough for the one-pixel shift of a
// pressed button. The default image of 16 gives a button of 23.
int ButtonWidth(const BarState& s) {
    return s.imageWidth + 7;
}

// The rectangles of the visible buttons, left to right after the menu, then the adornments.
std::vector<Item> Layout(HWND hwnd, const BarState& s) {
    std::vector<Item> items;
    RECT rc;
    GetClientRect(hwnd, &rc);
    // With 15-pixel images the bottom is 2 + 15 + 7 = 24, just what a bar 26 high allows; taller
    // images are held to the bar's height less 2.
    const int top = 2, bottom = std::min<int>(rc.bottom - 2, top + s.imageHeight + 7);
    int x = s.band != 0 ? s.bandWidth + 4 : 2;
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        const TBBUTTON& b = s.buttons[i].b;
        // A hidden button is left out, but the others keep their index in s.buttons: with button 1
        // of three hidden, the items carry 0 and 2.
        if (b.fsState & TBSTATE_HIDDEN) continue;
        // Without a menu and with the default image size, a button, a separator and a button take
        // 2 to 25, 25 to 31 and 31 to 54.
        const int width = (b.fsStyle & TBSTYLE_SEP) ? kSeparatorWidth : ButtonWidth(s);
        items.push_back({{x, top, x + width, bottom}, static_cast<int>(i)});
        x += width;
    }
    if (s.adorned) {
        int right = rc.right - 2;
        // Placed from the right end leftwards, so Close is outermost. In a bar 240 wide with all
        // three, Close takes 217 to 238, OK 189 to 216 and Help 167 to 188. Close has no flag of
        // its own and is there whenever the bar is adorned.
        for (Adornment a : {Adornment::Close, Adornment::Ok, Adornment::Help}) {
            if (a == Adornment::Ok && !(s.adornments & CMDBAR_OK)) continue;
            if (a == Adornment::Help && !(s.adornments & CMDBAR_HELP)) continue;
            const int width = a == Adornment::Ok ? kAdornmentWidth + 6 : kAdornmentWidth;
            items.push_back({{right - width, top, right, bottom}, -1, a});
            right -= width + 1;
        }
    }
    return items;
}

void Paint(HWND hwnd, BarState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillColour(dc, rc, COLOR_BTNFACE);
    FillColour(dc, {rc.left, rc.bottom - 1, rc.right, rc.bottom}, COLOR_BTNSHADOW);
    SetBkMode(dc, TRANSPARENT);
    const auto items = Layout(hwnd, s);
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        // The second comparison must use the same encoding as PressCode(), or adornments would not
        // show as pressed.
        const bool pressed = item.button >= 0 ? s.pressed == item.button
                                              : s.pressed == -2 - static_cast<int>(item.adornment);
        if (item.button >= 0) {
            const TBBUTTON& b = s.buttons[item.button].b;
            if (b.fsStyle & TBSTYLE_SEP) {
                // A dark column beside a light one looks like an engraved groove: for a separator
                // from 25 to 31 the middle is 28, so column 27 is dark and 28 light.
                const int mid = (item.rect.left + item.rect.right) / 2;
                FillColour(dc, {mid - 1, item.rect.top + 1, mid, item.rect.bottom - 1},
                           COLOR_BTNSHADOW);
                FillColour(dc, {mid, item.rect.top + 1, mid + 1, item.rect.bottom - 1},
                           COLOR_BTNHIGHLIGHT);
                continue;
            }
            // Buttons are flat: a face is drawn only for one that is pressed or checked. A checked
            // one keeps its image in place, since only a press shifts it.
            if (pressed || (b.fsState & TBSTATE_CHECKED)) DrawButtonFace(dc, item.rect, true);
            const int shift = pressed ? 1 : 0;
            // A negative image index means the button has no picture.
            if (s.images != 0 && b.iBitmap >= 0)
                ImageList_Draw(s.images, b.iBitmap, dc, item.rect.left + 3 + shift,
                               item.rect.top + 3 + shift, 0);
            if (!(b.fsState & TBSTATE_ENABLED)) {
                // Disabled: the face shows through a grey veil of every other pixel.
                for (int y = item.rect.top; y < item.rect.bottom; ++y)
                    for (int x = item.rect.left + (y & 1); x < item.rect.right; x += 2)
                        SetPixel(dc, x, y, GetSysColor(COLOR_BTNFACE));
            }
            continue;
        }
        DrawButtonFace(dc, item.rect, pressed);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        RECT text = item.rect;
        if (pressed) text = {text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
        const char16_t* label = item.adornment == Adornment::Close ? u"\u00D7"
                                : item.adornment == Adornment::Ok  ? u"OK"
                                                                   : u"?";
        DrawTextW(dc, label, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(hwnd, &ps);
}

// The item under a point, or null.
const Item* ItemAt(const std::vector<Item>& items, const BarState& s, POINT p) {
    for (const Item& item : items) {
        // The right and bottom edges are outside, so a point on the border of two neighbours
        // belongs to just the right-hand one.
        if (p.x < item.rect.left || p.x >= item.rect.right || p.y < item.rect.top ||
            p.y >= item.rect.bottom)
            continue;
        if (item.button >= 0) {
            const TBBUTTON& b = s.buttons[item.button].b;
            // The search ends here instead of going on, so a disabled button or a separator also
            // hides an adornment that it overlaps in a narrow bar.
            if ((b.fsStyle & TBSTYLE_SEP) || !(b.fsState & TBSTATE_ENABLED)) return nullptr;
        }
        // The pointer leads into the caller's list, which must outlive it.
        return &item;
    }
    return nullptr;
}

// Folds both kinds of item into one number: buttons are 0 and up, Help is -2, Ok -3 and Close -4.
// That leaves -1 free to mean that nothing is pressed.
int PressCode(const Item& item) {
    return item.button >= 0 ? item.button : -2 - static_cast<int>(item.adornment);
}

void Activate(HWND hwnd, BarState& s, const Item& item) {
    HWND parent = GetParent(hwnd);
    if (item.button >= 0) {
        TBBUTTON& b = s.buttons[item.button].b;
        // The check is flipped before the parent hears of the click, so a handler that asks for
        // the button's state sees the new one.
        if (b.fsStyle & TBSTYLE_CHECK) b.fsState ^= TBSTATE_CHECKED;
        // The send returns after the parent's handler has run, and that handler may add buttons or
        // destroy the bar. Neither b nor s may therefore be used after it. The low 16 bits of the
        // command are what the parent receives.
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(b.idCommand), BN_CLICKED),
                     static_cast<LPARAM>(hwnd));
        return;
    }
    switch (item.adornment) {
        case Adornment::Close:
            SendMessageW(parent, WM_CLOSE, 0, 0);
            break;
        case Adornment::Ok:
            SendMessageW(parent, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         static_cast<LPARAM>(hwnd));
            break;
        case Adornment::Help: {
            // The structure can live on the stack because SendMessageW does not return before the
            // parent has handled it.
            HELPINFO info{};
            info.cbSize = sizeof info;
            info.iContextType = HELPINFO_WINDOW;
            info.iCtrlId = GetDlgCtrlID(hwnd);
            info.hItemHandle = hwnd;
            GetCursorPos(&info.MousePos);
            SendMessageW(parent, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            break;
        }
    }
}

// Finds a button by command; separators are passed over, since their ids name no command. Of
// several buttons with the same id the first is found, and -1 means none.
int IndexOf(const BarState& s, WPARAM id) {
    for (size_t i = 0; i < s.buttons.size(); ++i)
        if (!(s.buttons[i].b.fsStyle & TBSTYLE_SEP) &&
            s.buttons[i].b.idCommand == static_cast<int>(id))
            return static_cast<int>(i);
    return -1;
}

// ---- The messages

LRESULT OnNcDestroy(HWND hwnd, BarState& s, UINT msg, WPARAM wp, LPARAM lp) {
    // The image list's handle lives in the state, so it is destroyed before the state is detached;
    // s must not be touched after that.
    if (s.images != 0) ImageList_Destroy(s.images);
    DetachState<BarState>(hwnd);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT OnPaint(HWND hwnd, BarState& s, UINT, WPARAM, LPARAM) {
    Paint(hwnd, s);
    return 0;
}

LRESULT OnButtonDown(HWND hwnd, BarState& s, UINT, WPARAM, LPARAM lp) {
    const auto items = Layout(hwnd, s);
    const Item* item = ItemAt(items, s, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    // A press on empty space, a separator or a disabled button records -1, so the release that
    // follows clicks nothing.
    s.pressed = item != nullptr ? PressCode(*item) : -1;
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

// The release over the item pressed clicks it (the display gives the release to the window
// that had the press).
LRESULT OnButtonUp(HWND hwnd, BarState& s, UINT, WPARAM, LPARAM lp) {
    const int pressed = s.pressed;
    // Cleared and marked for redraw before Activate(), whose handler may run a dialog for a long
    // time; the button would otherwise look held down meanwhile.
    s.pressed = -1;
    InvalidateRect(hwnd, nullptr, TRUE);
    // The layout is computed again because buttons may have been hidden or added since the press.
    // The comparison is by code, so an item that has moved still counts as the same.
    const auto items = Layout(hwnd, s);
    const Item* item = ItemAt(items, s, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    if (item != nullptr && pressed != -1 && PressCode(*item) == pressed) Activate(hwnd, s, *item);
    return 0;
}

// The menu band's picks and pop-ups are the parent's business.
LRESULT OnPassOn(HWND hwnd, BarState&, UINT msg, WPARAM wp, LPARAM lp) {
    return SendMessageW(GetParent(hwnd), msg, wp, lp);
}

// Answers as a static control would, so a dialog does not take the bar for a control that wants
// keys.
LRESULT OnGetDlgCode(HWND, BarState&, UINT, WPARAM, LPARAM) {
    return DLGC_STATIC;
}

LRESULT OnAddButtons(HWND hwnd, BarState& s, UINT, WPARAM wp, LPARAM lp) {
    const auto* buttons = reinterpret_cast<const TBBUTTON*>(lp);
    // A null array is accepted with a count of 0, which adds nothing and succeeds. The entries are
    // copied, so the caller's array need not outlive the call.
    if (buttons == nullptr && wp != 0) return FALSE;
    for (WPARAM i = 0; i < wp; ++i) s.buttons.push_back({buttons[i]});
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// TB_HIDEBUTTON and TB_ENABLEBUTTON: LOWORD(lParam) sets the state bit (hidden) or clears it
// (enabled).
LRESULT OnSetStateBit(HWND hwnd, BarState& s, UINT msg, WPARAM wp, LPARAM lp) {
    const int i = IndexOf(s, wp);
    if (i < 0) return FALSE;
    BYTE& state = s.buttons[i].b.fsState;
    const BYTE bit = msg == TB_HIDEBUTTON ? TBSTATE_HIDDEN : TBSTATE_ENABLED;
    if (LOWORD(lp) != 0) {
        state |= bit;
    } else {
        state &= static_cast<BYTE>(~bit);
    }
    // The whole bar is redrawn because hiding or showing one button moves those to its right.
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnIsState(HWND, BarState& s, UINT msg, WPARAM wp, LPARAM) {
    const int i = IndexOf(s, wp);
    // An unknown command reads the same as a cleared bit; OnGetState answers -1 for it, which can
    // be told from a state of 0.
    if (i < 0) return 0;
    return (s.buttons[i].b.fsState & (msg == TB_ISBUTTONHIDDEN ? TBSTATE_HIDDEN : TBSTATE_ENABLED))
               ? TRUE
               : FALSE;
}

LRESULT OnGetState(HWND, BarState& s, UINT, WPARAM wp, LPARAM) {
    const int i = IndexOf(s, wp);
    return i < 0 ? -1 : s.buttons[i].b.fsState;
}

LRESULT OnGetButton(HWND, BarState& s, UINT, WPARAM wp, LPARAM lp) {
    auto* out = reinterpret_cast<TBBUTTON*>(lp);
    // Here wParam is an index, not a command, and it counts hidden buttons and separators too. It
    // is unsigned, so a negative index turns into a huge one and is refused.
    if (out == nullptr || wp >= s.buttons.size()) return FALSE;
    *out = s.buttons[wp].b;
    return TRUE;
}

LRESULT OnButtonCount(HWND, BarState& s, UINT, WPARAM, LPARAM) {
    return static_cast<LRESULT>(s.buttons.size());
}

LRESULT OnCommandToIndex(HWND, BarState& s, UINT, WPARAM wp, LPARAM) {
    return IndexOf(s, wp);
}

// The rectangle of the button at an index; FALSE for a hidden one, which has none.
LRESULT OnGetItemRect(HWND hwnd, BarState& s, UINT, WPARAM wp, LPARAM lp) {
    auto* out = reinterpret_cast<RECT*>(lp);
    if (out == nullptr) return FALSE;
    for (const Item& item : Layout(hwnd, s)) {
        // The list is searched by the button's own index, since hidden buttons make positions in
        // the layout differ from it.
        if (item.button == static_cast<int>(wp)) {
            *out = item.rect;
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT OnStructSize(HWND, BarState&, UINT, WPARAM, LPARAM) {
    return 0;
}

// A double click is handled as a press, since Windows sends it in place of the second
// WM_LBUTTONDOWN; without it, every other click of a fast series would be lost.
constexpr MessageHandler<BarState> kMessages[] = {
    {WM_NCDESTROY, &OnNcDestroy},
    {WM_PAINT, &OnPaint},
    {WM_LBUTTONDOWN, &OnButtonDown},
    {WM_LBUTTONDBLCLK, &OnButtonDown},
    {WM_LBUTTONUP, &OnButtonUp},
    {WM_COMMAND, &OnPassOn},
    {WM_INITMENUPOPUP, &OnPassOn},
    {WM_GETDLGCODE, &OnGetDlgCode},
    {TB_ADDBUTTONS, &OnAddButtons},
    {TB_HIDEBUTTON, &OnSetStateBit},
    {TB_ENABLEBUTTON, &OnSetStateBit},
    {TB_ISBUTTONHIDDEN, &OnIsState},
    {TB_ISBUTTONENABLED, &OnIsState},
    {TB_GETSTATE, &OnGetState},
    {TB_GETBUTTON, &OnGetButton},
    {TB_BUTTONCOUNT, &OnButtonCount},
    {TB_COMMANDTOINDEX, &OnCommandToIndex},
    {TB_GETITEMRECT, &OnGetItemRect},
    {TB_BUTTONSTRUCTSIZE, &OnStructSize},
};

constexpr char16_t kClassName[] = u"CommandBar";

// The bar's state, or null (with ERROR_INVALID_WINDOW_HANDLE) when hwnd is no command bar of
// this process.
BarState* Bar(HWND hwnd) {
    char16_t name[16] = {};
    // A longer class name is cut to 15 characters by the buffer, which still cannot equal this
    // 10-letter one. Case is ignored, as it is in window class names.
    if (!IsWindow(hwnd) || GetClassNameW(hwnd, name, 16) == 0 || !EqualNoCase(name, kClassName)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    BarState* s = StateOf<BarState>(hwnd);
    if (s == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return s;
}

BOOL TakeMenu(HWND hwnd, HMENU menu) {
    BarState* s = Bar(hwnd);
    if (s == nullptr || menu == 0) return FALSE;
    if (s->band != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT rc;
    GetClientRect(hwnd, &rc);
    int width = 0;
    // The band is one pixel shorter than the bar, which keeps the shadow line that Paint() draws
    // along the bottom in view.
    HWND band = AttachMenuBand(hwnd, menu, 0, rc.bottom - 1, width);
    if (band == 0) return FALSE;
    // The state changes only once the band exists, so after a failure the bar is as before and the
    // menu still belongs to the caller.
    s->menu = menu;
    s->band = band;
    s->bandWidth = width;
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

}  // namespace

void RegisterCommandBarClass() {
    RegisterControl(kClassName, TableProc<BarState, kMessages>);
}

void FitCommandBars(HWND parent, int width) {
    // The bars are gathered first and sized afterwards, because sizing sends messages whose
    // handlers may change the chain of child windows being walked.
    std::vector<HWND> bars;
    for (HWND c = GetWindow(parent, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT))
        if (char16_t name[16] = {};
            GetClassNameW(c, name, 16) != 0 && EqualNoCase(name, kClassName))
            bars.push_back(c);
    for (HWND bar : bars) {
        RECT r{};
        GetClientRect(bar, &r);
        // A bar that already has the width is left alone, which avoids needless size messages; the
        // height is passed back unchanged.
        if (r.right != width)
            SetWindowPos(bar, 0, 0, 0, width, r.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace host::win

using namespace host::win;

HOSTAPI HWND CommandBar_Create(HINSTANCE instance, HWND parent, int id) {
    if (!IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    RECT rc;
    GetClientRect(parent, &rc);
    // For a child window the menu argument of CreateWindowExW carries the control's id.
    return CreateWindowExW(0, kClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, rc.right, kBarHeight,
                           parent, static_cast<HMENU>(id), instance, nullptr);
}

HOSTAPI BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE instance, WORD menuId, WORD) {
    // Checked before loading, so that a wrong handle fails without a menu to clean up.
    if (Bar(bar) == nullptr) return FALSE;
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(menuId));
    if (menu == 0) return FALSE;
    if (!TakeMenu(bar, menu)) {
        // The menu was loaded here and the bar has refused it, for instance because it already has
        // one, so nobody else would destroy it.
        DestroyMenu(menu);
        return FALSE;
    }
    return TRUE;
}

HOSTAPI BOOL CommandBar_InsertMenubarEx(HWND bar, HINSTANCE instance, LPWSTR name, WORD button) {
    // With an instance, name is a menu resource to load; without one, name is itself the menu's
    // handle, cast to a pointer.
    if (instance != 0) {
        if (Bar(bar) == nullptr) return FALSE;
        HMENU menu = LoadMenuW(instance, name);
        if (menu == 0) return FALSE;
        if (!TakeMenu(bar, menu)) {
            DestroyMenu(menu);
            return FALSE;
        }
        return TRUE;
    }
    (void)button;
    HMENU menu = static_cast<HMENU>(reinterpret_cast<uintptr_t>(name));
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // This menu is the caller's, so unlike a loaded one it is not destroyed when the bar refuses
    // it.
    return TakeMenu(bar, menu);
}

HOSTAPI HMENU CommandBar_GetMenu(HWND bar, WORD) {
    BarState* s = Bar(bar);
    return s != nullptr ? s->menu : 0;
}

HOSTAPI BOOL CommandBar_DrawMenuBar(HWND bar, WORD) {
    BarState* s = Bar(bar);
    if (s == nullptr || s->band == 0) return FALSE;
    InvalidateRect(s->band, nullptr, TRUE);
    return TRUE;
}

HOSTAPI BOOL CommandBar_AddAdornments(HWND bar, DWORD flags, DWORD) {
    BarState* s = Bar(bar);
    if (s == nullptr) return FALSE;
    if (s->adorned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Adornments can be added once. Flags of 0 still adorn the bar, with Close alone.
    s->adorned = true;
    s->adornments = flags & (CMDBAR_HELP | CMDBAR_OK);
    InvalidateRect(bar, nullptr, TRUE);
    return TRUE;
}

HOSTAPI int CommandBar_AddBitmap(HWND bar, HINSTANCE instance, int bitmapId, int count, int width,
                                 int height) {
    BarState* s = Bar(bar);
    if (s == nullptr) return -1;
    if (count <= 0 || width <= 0 || height <= 0 ||
        (s->images != 0 && (width != s->imageWidth || height != s->imageHeight))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(bitmapId));
    if (bitmap == 0) return -1;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    // The bitmap must be one row of images side by side: four of 16 by 15 make it 64 by 15.
    if (info.bmWidth != count * width || info.bmHeight != height) {
        DeleteObject(bitmap);
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    if (s->images == 0) {
        s->images = ImageList_Create(width, height, ILC_COLOR24, count, 4);
        s->imageWidth = width;
        s->imageHeight = height;
    }
    // The count before adding is the index of the first new image. With 15 images already there
    // the call returns 15, and the new buttons' iBitmap values count from it.
    const int first = ImageList_GetImageCount(s->images);
    const int added = ImageList_AddMasked(s->images, bitmap, kTransparent);
    // The image list keeps its own copy of the pixels, so the bitmap is deleted whether or not the
    // adding worked.
    DeleteObject(bitmap);
    if (added < 0) return -1;
    InvalidateRect(bar, nullptr, TRUE);
    return first;
}

HOSTAPI BOOL CommandBar_AddButtons(HWND bar, UINT count, LPCTBBUTTON buttons) {
    if (Bar(bar) == nullptr) return FALSE;
    return static_cast<BOOL>(
        SendMessageW(bar, TB_ADDBUTTONS, count, reinterpret_cast<LPARAM>(buttons)));
}

HOSTAPI int CommandBar_Height(HWND bar) {
    if (Bar(bar) == nullptr) return 0;
    RECT rc;
    GetWindowRect(bar, &rc);
    return rc.bottom - rc.top;
}

HOSTAPI BOOL CommandBar_Show(HWND bar, BOOL show) {
    if (Bar(bar) == nullptr) return FALSE;
    // ShowWindow's result tells whether the bar was visible before, not whether the call worked,
    // so it is not passed on.
    ShowWindow(bar, show ? SW_SHOW : SW_HIDE);
    return TRUE;
}

HOSTAPI BOOL CommandBar_IsVisible(HWND bar) {
    // IsWindowVisible also looks at the ancestors, so a shown bar in a hidden parent counts as not
    // visible.
    return Bar(bar) != nullptr && IsWindowVisible(bar);
}

HOSTAPI void CommandBar_Destroy(HWND bar) {
    // Destroying the window brings WM_NCDESTROY, where the image list and the state are released.
    if (Bar(bar) != nullptr) DestroyWindow(bar);
}
