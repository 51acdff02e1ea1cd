// The progress bar ("msctls_progress32"): a range (0 to 100 at first), a position kept inside
// it, a step (10 at first), drawn as a sunken well filled with blocks of the highlight colour
// (one smooth bar with PBS_SMOOTH).
//
// PBM_SETPOS and PBM_DELTAPOS clamp the position to the range; PBM_STEPIT wraps round within
// the range once the step carries it past the top, as the platform's does.
#include "comctl/comctl.h"
#include "user/controls/controls.h"

namespace host::win {
namespace {

struct ProgressState {
    HFONT font = 0;
    int low = 0, high = 100, pos = 0, step = 10;
};

void Paint(HWND hwnd, ProgressState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillColour(dc, rc, COLOR_BTNFACE);
    DrawEdge3d(dc, rc, false);
    RECT well{rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
    long span = static_cast<long>(s.high) - s.low;
    int width = well.right - well.left;
    int filled =
        span <= 0 ? 0 : static_cast<int>((static_cast<long>(s.pos - s.low) * width) / span);
    if (GetWindowLongW(hwnd, GWL_STYLE) & PBS_SMOOTH) {
        FillColour(dc, {well.left, well.top, well.left + filled, well.bottom}, COLOR_HIGHLIGHT);
    } else {
        // Blocks two thirds of the height wide with a gap of two pixels.
        int block = std::max<int>((well.bottom - well.top) * 2 / 3, 2);
        for (int x = well.left + 1; x < well.left + filled; x += block + 2)
            FillColour(dc,
                       {x, well.top + 1, std::min<int>(x + block, well.right - 1), well.bottom - 1},
                       COLOR_HIGHLIGHT);
    }
    EndPaint(hwnd, &ps);
}

int Clamp(const ProgressState& s, long pos) {
    return static_cast<int>(
        std::clamp<long>(pos, std::min(s.low, s.high), std::max(s.low, s.high)));
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = StateOf<ProgressState>(hwnd);
    if (s == nullptr && msg != WM_CREATE) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT common;
    if (s != nullptr && CommonMessage(hwnd, msg, wp, lp, s->font, common)) return common;
    auto changed = [&](int old) {
        if (old != s->pos) InvalidateRect(hwnd, nullptr, TRUE);
        return static_cast<LRESULT>(old);
    };
    switch (msg) {
        case WM_CREATE:
            AttachState<ProgressState>(hwnd);
            return 0;
        case WM_NCDESTROY:
            DetachState<ProgressState>(hwnd);
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_PAINT:
            Paint(hwnd, *s);
            return 0;
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            LRESULT old = MAKELONG(s->low, s->high);
            if (msg == PBM_SETRANGE) {
                s->low = LOWORD(lp);
                s->high = HIWORD(lp);
            } else {
                s->low = static_cast<int>(wp);
                s->high = static_cast<int>(lp);
            }
            s->pos = Clamp(*s, s->pos);
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case PBM_GETRANGE: {
            auto* range = reinterpret_cast<PBRANGE*>(lp);
            if (range != nullptr) *range = {s->low, s->high};
            return wp ? s->low : s->high;
        }
        case PBM_SETPOS:
            return changed(std::exchange(s->pos, Clamp(*s, static_cast<int>(wp))));
        case PBM_DELTAPOS:
            return changed(
                std::exchange(s->pos, Clamp(*s, static_cast<long>(s->pos) + static_cast<int>(wp))));
        case PBM_GETPOS:
            return s->pos;
        case PBM_SETSTEP:
            return std::exchange(s->step, static_cast<int>(wp));
        case PBM_STEPIT: {
            long next = static_cast<long>(s->pos) + s->step;
            long span = static_cast<long>(s->high) - s->low;
            if (span > 0 && (next > s->high || next < s->low))
                next = s->low + ((next - s->low) % span + span) % span;
            return changed(std::exchange(s->pos, Clamp(*s, next)));
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

void RegisterProgressClass() {
    RegisterControl(PROGRESS_CLASSW, ProgressProc);
}

}  // namespace host::win
