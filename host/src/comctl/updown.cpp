// The up-down control ("msctls_updown32"): two arrow buttons, a range and a position, and an
// optional buddy window (UDS_AUTOBUDDY takes the control made just before it) whose text shows
// the position (UDS_SETBUDDYINT). With UDS_ALIGNRIGHT or UDS_ALIGNLEFT it sits inside the
// buddy's edge, which narrows by its width. With UDS_ARROWKEYS the Up and Down keys pressed in
// the buddy step as the arrows do.
//
// The default range is 100 at the bottom and 0 at the top, so that the "up" arrow moves the
// position towards 0: each arrow proposes a change of one step towards the top (up) or the
// bottom (down), which in the default range makes up -1. The parent hears the proposal as
// UDN_DELTAPOS (a non-zero answer refuses it), then WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with
// SB_THUMBPOSITION and the new position. The position stays in the range, or wraps with
// UDS_WRAP. UDM_SETACCEL is kept; every press moves by the first step.
#include <cstdlib>
#include <map>
#include <mutex>

#include "comctl/comctl.h"
#include "host/text.h"
#include "user/controls/controls.h"

namespace host::win {
namespace {

constexpr int kDefaultWidth = 16;

struct UpDownState {
    HFONT font = 0;
    int low = 100, high = 0, pos = 0;
    HWND buddy = 0;
    std::vector<UDACCEL> accel{{0, 1}};
    int pressed = -1;  // 0 up, 1 down
};

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

void ShowInBuddy(HWND hwnd, const UpDownState& s) {
    if (s.buddy == 0 || !(StyleOf(hwnd) & UDS_SETBUDDYINT)) return;
    char16_t text[16];
    wsprintfW(text, u"%d", s.pos);
    SetWindowTextW(s.buddy, text);
}

// The buddy's number, when it shows one; the kept position otherwise.
bool ReadBuddy(HWND hwnd, UpDownState& s) {
    if (s.buddy == 0 || !(StyleOf(hwnd) & UDS_SETBUDDYINT)) return true;
    std::string text = WideToAnsi(TextOf(s.buddy));
    std::string digits;
    for (char c : text)
        if (c != ',') digits += c;
    char* end = nullptr;
    long value = strtol(digits.c_str(), &end, 10);
    if (digits.empty() || end == nullptr || *end != 0) return false;
    s.pos = static_cast<int>(value);
    return true;
}

// The buddies whose Up and Down keys go to their up-down control: the control and the buddy's
// own procedure, by buddy.
struct KeyedBuddy {
    HWND spin = 0;
    WNDPROC proc = nullptr;
};
std::mutex g_buddiesLock;
std::map<HWND, KeyedBuddy>& Buddies() {
    static auto* buddies = new std::map<HWND, KeyedBuddy>;
    return *buddies;
}

// The buddy's procedure in front of its own: Up and Down to the up-down control while it is
// there and still has it as its buddy.
LRESULT CALLBACK BuddyFrontProc(HWND buddy, UINT msg, WPARAM wp, LPARAM lp) {
    KeyedBuddy keyed;
    {
        std::lock_guard<std::mutex> guard(g_buddiesLock);
        auto it = Buddies().find(buddy);
        if (it == Buddies().end()) return DefWindowProcW(buddy, msg, wp, lp);
        keyed = it->second;
        if (msg == WM_NCDESTROY) Buddies().erase(it);
    }
    if (msg == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN) && IsWindow(keyed.spin) &&
        static_cast<HWND>(SendMessageW(keyed.spin, UDM_GETBUDDY, 0, 0)) == buddy) {
        SendMessageW(keyed.spin, WM_KEYDOWN, wp, lp);
        return 0;
    }
    return CallWindowProcW(keyed.proc, buddy, msg, wp, lp);
}

void TakeArrowKeys(HWND hwnd, HWND buddy) {
    if (buddy == 0 || !(StyleOf(hwnd) & UDS_ARROWKEYS) || !LocalWindow(buddy)) return;
    std::lock_guard<std::mutex> guard(g_buddiesLock);
    auto it = Buddies().find(buddy);
    if (it != Buddies().end()) {
        it->second.spin = hwnd;
        return;
    }
    Buddies()[buddy] =
        KeyedBuddy{hwnd, reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                             buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyFrontProc)))};
}

void Attach(HWND hwnd, UpDownState& s, HWND buddy) {
    s.buddy = buddy;
    TakeArrowKeys(hwnd, buddy);
    DWORD style = StyleOf(hwnd);
    if (buddy == 0 || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
    auto b = LocalWindow(buddy);
    auto me = LocalWindow(hwnd);
    if (!b || !me || b->parent != me->parent) return;
    // The display's thread moves windows too: their places are read under the table's lock.
    int width = 0, bx = 0, by = 0, bw = 0, bh = 0;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        width = me->w > 0 ? me->w : kDefaultWidth;
        bx = b->x;
        by = b->y;
        bw = b->w;
        bh = b->h;
    }
    int x = (style & UDS_ALIGNRIGHT) ? bx + bw - width : bx;
    SetWindowPos(hwnd, 0, x, by, width, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(buddy, 0, (style & UDS_ALIGNRIGHT) ? bx : bx + width, by, bw - width, bh,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// One press of an arrow: up (towards the top of the range) or down.
void Press(HWND hwnd, UpDownState& s, bool up) {
    if (!ReadBuddy(hwnd, s))
        s.pos = std::clamp(s.pos, std::min(s.low, s.high), std::max(s.low, s.high));
    int step = static_cast<int>(s.accel.empty() ? 1 : s.accel[0].nInc);
    int towardsTop = s.high >= s.low ? step : -step;
    NMUPDOWN nm{};
    nm.iPos = s.pos;
    nm.iDelta = up ? towardsTop : -towardsTop;
    if (NotifyParentOf(hwnd, UDN_DELTAPOS, &nm.hdr) != 0) return;
    int lo = std::min(s.low, s.high), hi = std::max(s.low, s.high);
    long next = static_cast<long>(s.pos) + nm.iDelta;
    if (next < lo || next > hi) {
        if (!(StyleOf(hwnd) & UDS_WRAP)) {
            next = std::clamp<long>(next, lo, hi);
        } else {
            next = next < lo ? hi : lo;
        }
    }
    s.pos = static_cast<int>(next);
    ShowInBuddy(hwnd, s);
    HWND parent = GetParent(hwnd);
    if (parent != 0)
        SendMessageW(parent, (StyleOf(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(s.pos)),
                     static_cast<LPARAM>(hwnd));
}

void Paint(HWND hwnd, UpDownState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    bool horizontal = (StyleOf(hwnd) & UDS_HORZ) != 0;
    bool enabled = IsWindowEnabled(hwnd);
    RECT first = rc, second = rc;
    if (horizontal) {
        first.right = second.left = (rc.left + rc.right) / 2;
    } else {
        first.bottom = second.top = (rc.top + rc.bottom) / 2;
    }
    DrawButtonFace(dc, first, s.pressed == 0);
    DrawButtonFace(dc, second, s.pressed == 1);
    DrawArrowGlyph(dc, first, horizontal ? 2 : 0, enabled);
    DrawArrowGlyph(dc, second, horizontal ? 3 : 1, enabled);
    EndPaint(hwnd, &ps);
}

// ---- The messages

LRESULT OnPaint(HWND hwnd, UpDownState& s, UINT, WPARAM, LPARAM) {
    Paint(hwnd, s);
    return 0;
}

// A press on an arrow steps; quick presses each step.
LRESULT OnButtonDown(HWND hwnd, UpDownState& s, UINT, WPARAM, LPARAM lp) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    bool horizontal = (StyleOf(hwnd) & UDS_HORZ) != 0;
    // Up is the top half, or the left half of a horizontal one (which moves down).
    bool firstHalf =
        horizontal ? GET_X_LPARAM(lp) < rc.right / 2 : GET_Y_LPARAM(lp) < rc.bottom / 2;
    s.pressed = firstHalf ? 0 : 1;
    InvalidateRect(hwnd, nullptr, TRUE);
    Press(hwnd, s, horizontal ? !firstHalf : firstHalf);
    return 0;
}

LRESULT OnButtonUp(HWND hwnd, UpDownState& s, UINT, WPARAM, LPARAM) {
    s.pressed = -1;
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, UpDownState& s, UINT, WPARAM wp, LPARAM) {
    if ((StyleOf(hwnd) & UDS_ARROWKEYS) && (wp == VK_UP || wp == VK_DOWN))
        Press(hwnd, s, wp == VK_UP);
    return 0;
}

LRESULT OnSetRange(HWND, UpDownState& s, UINT, WPARAM, LPARAM lp) {
    s.high = static_cast<short>(LOWORD(lp));
    s.low = static_cast<short>(HIWORD(lp));
    return 0;
}

LRESULT OnGetRange(HWND, UpDownState& s, UINT, WPARAM, LPARAM) {
    return MAKELONG(s.high, s.low);
}

LRESULT OnSetRange32(HWND, UpDownState& s, UINT, WPARAM wp, LPARAM lp) {
    s.low = static_cast<int>(wp);
    s.high = static_cast<int>(lp);
    return 0;
}

LRESULT OnGetRange32(HWND, UpDownState& s, UINT, WPARAM wp, LPARAM lp) {
    if (wp != 0) *reinterpret_cast<int*>(wp) = s.low;
    if (lp != 0) *reinterpret_cast<int*>(lp) = s.high;
    return 0;
}

// UDM_SETPOS (a 16-bit position) and UDM_SETPOS32.
LRESULT OnSetPos(HWND hwnd, UpDownState& s, UINT msg, WPARAM, LPARAM lp) {
    int old = s.pos;
    int value = msg == UDM_SETPOS ? static_cast<short>(LOWORD(lp)) : static_cast<int>(lp);
    s.pos = std::clamp(value, std::min(s.low, s.high), std::max(s.low, s.high));
    ShowInBuddy(hwnd, s);
    return old;
}

LRESULT OnGetPos(HWND hwnd, UpDownState& s, UINT, WPARAM, LPARAM) {
    // The high word tells that the buddy's text is no number.
    bool ok = ReadBuddy(hwnd, s);
    return MAKELONG(static_cast<WORD>(s.pos), ok ? 0 : 1);
}

LRESULT OnGetPos32(HWND hwnd, UpDownState& s, UINT, WPARAM, LPARAM lp) {
    bool ok = ReadBuddy(hwnd, s);
    if (lp != 0) *reinterpret_cast<BOOL*>(lp) = ok ? FALSE : TRUE;
    return s.pos;
}

LRESULT OnSetBuddy(HWND hwnd, UpDownState& s, UINT, WPARAM wp, LPARAM) {
    HWND old = s.buddy;
    Attach(hwnd, s, static_cast<HWND>(wp));
    return old;
}

LRESULT OnGetBuddy(HWND, UpDownState& s, UINT, WPARAM, LPARAM) {
    return s.buddy;
}

LRESULT OnSetAccel(HWND, UpDownState& s, UINT, WPARAM wp, LPARAM lp) {
    auto* accel = reinterpret_cast<const UDACCEL*>(lp);
    if (accel == nullptr || wp == 0) return FALSE;
    s.accel.assign(accel, accel + wp);
    return TRUE;
}

LRESULT OnGetAccel(HWND, UpDownState& s, UINT, WPARAM wp, LPARAM lp) {
    auto* out = reinterpret_cast<UDACCEL*>(lp);
    size_t n = std::min<size_t>(wp, s.accel.size());
    if (out != nullptr) std::copy_n(s.accel.begin(), n, out);
    return static_cast<LRESULT>(s.accel.size());
}

constexpr MessageHandler<UpDownState> kMessages[] = {
    {WM_NCDESTROY, &DropState<UpDownState>},
    {WM_PAINT, &OnPaint},
    {WM_LBUTTONDOWN, &OnButtonDown},
    {WM_LBUTTONDBLCLK, &OnButtonDown},
    {WM_LBUTTONUP, &OnButtonUp},
    {WM_KEYDOWN, &OnKeyDown},
    {UDM_SETRANGE, &OnSetRange},
    {UDM_GETRANGE, &OnGetRange},
    {UDM_SETRANGE32, &OnSetRange32},
    {UDM_GETRANGE32, &OnGetRange32},
    {UDM_SETPOS, &OnSetPos},
    {UDM_SETPOS32, &OnSetPos},
    {UDM_GETPOS, &OnGetPos},
    {UDM_GETPOS32, &OnGetPos32},
    {UDM_SETBUDDY, &OnSetBuddy},
    {UDM_GETBUDDY, &OnGetBuddy},
    {UDM_SETACCEL, &OnSetAccel},
    {UDM_GETACCEL, &OnGetAccel},
};

// UDS_AUTOBUDDY takes the control made just before it as the buddy.
void Created(HWND hwnd, UpDownState& s) {
    if (StyleOf(hwnd) & UDS_AUTOBUDDY) Attach(hwnd, s, GetWindow(hwnd, GW_HWNDPREV));
}

}  // namespace

void RegisterUpDownClass() {
    RegisterControl(UPDOWN_CLASSW, TableProc<UpDownState, kMessages, &Created>);
}

}  // namespace host::win
