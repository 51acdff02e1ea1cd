// Where windows are and whether they show: showing and hiding, moving and sizing (the frame's
// place and the client area within it), coordinates between windows and the screen, and the
// display's own reports of a window's new geometry.
#include <algorithm>

#include "comctl/comctl.h"
#include "host/gdi.h"
#include "kernel/dispatch.h"
#include "kernel/profile.h"
#include "user/display.h"
#include "user/queue.h"
#include "user/window_table.h"

namespace host::win {
namespace {

// The X window that stands for a window among the top-level ones: its frame, if it has one.
uint32_t OuterOf(HWND hwnd) {
    if (auto w = LocalWindow(hwnd)) return w->frame != 0 ? w->frame : hwnd;
    uint32_t frame = XFrameOf(hwnd);
    return frame != 0 ? frame : hwnd;
}

}  // namespace

void ScreenSize(int& w, int& h);

// Maximizes a top-level window over the whole screen, keeping where it was, or puts a
// maximized one back there.
static void Zoom(HWND hwnd, const std::shared_ptr<Window>& w, bool maximize) {
    RECT to;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        const bool zoomed = (w->style & WS_MAXIMIZE) != 0;
        if (zoomed == maximize) return;
        if (maximize) {
            w->style |= WS_MAXIMIZE;
        } else {
            w->style &= ~static_cast<DWORD>(WS_MAXIMIZE);
            to = w->normal;
        }
    }
    if (maximize) {
        RECT normal{};
        GetWindowRect(hwnd, &normal);
        {
            std::lock_guard<std::mutex> guard(Table().lock);
            w->normal = normal;
        }
        int sw, sh;
        ScreenSize(sw, sh);
        to = RECT{0, 0, sw, sh};
    }
    SetWindowPos(hwnd, 0, to.left, to.top, to.right - to.left, to.bottom - to.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void ScreenSize(int& w, int& h) {
    w = static_cast<int>(ProfileInt("Device", "ScreenWidth", 240));
    h = static_cast<int>(ProfileInt("Device", "ScreenHeight", 320));
}

void OnXGeometry(HWND hwnd, int x, int y, int width, int height) {
    // A place other than the one the host gave is a move from outside (the person, another
    // program): the window is told as for its own moves, without the display's reader waiting.
    auto tellMoved = [](HWND window, int left, int top, const RECT& nc) {
        SendNotifyMessageW(window, WM_MOVE, 0, MAKELPARAM(left + nc.left, top + nc.top));
    };
    if (HWND client = ClientOfFrame(hwnd)) {
        // A frame moved: the window's place is the frame's. Its size is the host's to set.
        if (auto w = LocalWindow(client)) {
            bool moved;
            RECT nc;
            {
                std::lock_guard<std::mutex> guard(Table().lock);
                moved = w->x != x || w->y != y;
                w->x = x;
                w->y = y;
                nc = w->nc;
            }
            if (moved) tellMoved(client, x, y, nc);
        }
        return;
    }
    auto w = LocalWindow(hwnd);
    if (!w || w->frame != 0) return;  // a window keeps its place in its frame
    bool resized = false, moved = false;
    RECT nc;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        moved = w->parent == 0 && (w->x != x || w->y != y);
        w->x = x;
        w->y = y;
        nc = w->nc;
        // An empty window is 1 x 1 on the display; keep it empty here.
        if (width != std::max(w->w, 1)) {
            w->w = width;
            resized = true;
        }
        if (height != std::max(w->h, 1)) {
            w->h = height;
            resized = true;
        }
    }
    if (resized) Invalidate(w, nullptr, true);
    if (moved) tellMoved(hwnd, x, y, nc);
}

}  // namespace host::win

using namespace host::win;

HOSTAPI BOOL ShowWindow(HWND hwnd, int cmd) {
    auto w = LocalWindow(hwnd);
    if (!w) {
        if (!ForeignWindowExists(hwnd)) return FALSE;
        bool was = XWindowViewable(hwnd);
        MapXWindow(OuterOf(hwnd), cmd != SW_HIDE);
        return was;
    }
    // A minimized top-level window stays visible (WS_VISIBLE) but leaves the display, which has
    // no task bar to show it in, until it is restored; showing it otherwise keeps it minimized.
    const bool minimize = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED ||
                          cmd == SW_SHOWMINNOACTIVE || cmd == SW_FORCEMINIMIZE;
    const bool restore = cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWNOACTIVATE ||
                         cmd == SW_SHOWMAXIMIZED;
    const bool show = cmd != SW_HIDE;
    bool was, wasIconic, iconic;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        was = (w->style & WS_VISIBLE) != 0;
        wasIconic = (w->style & WS_MINIMIZE) != 0;
        iconic = w->parent == 0 && (minimize || (wasIconic && !restore));
        w->style &= ~static_cast<DWORD>(WS_VISIBLE | WS_MINIMIZE);
        if (show) w->style |= WS_VISIBLE;
        if (iconic) w->style |= WS_MINIMIZE;
    }
    const bool shown = was && !wasIconic, showing = show && !iconic;
    if (was != show) SendMessageW(hwnd, WM_SHOWWINDOW, show, 0);
    if (shown != showing) {
        if (showing) RepaintFrame(w);
        MapXWindow(w->frame != 0 ? w->frame : hwnd, showing);
        if (showing) Invalidate(w, nullptr, true);
    }
    if (w->parent == 0 && show && !iconic) {
        if (cmd == SW_SHOWMAXIMIZED) Zoom(hwnd, w, true);
        if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) Zoom(hwnd, w, false);
    }
    if (showing && w->parent == 0 && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA)
        SetForegroundWindow(hwnd);
    return was;
}

HOSTAPI BOOL IsZoomed(HWND hwnd) {
    auto w = LocalWindow(hwnd);
    if (!w) return FALSE;
    std::lock_guard<std::mutex> guard(Table().lock);
    return (w->style & WS_MAXIMIZE) != 0;
}

HOSTAPI BOOL IsIconic(HWND hwnd) {
    auto w = LocalWindow(hwnd);
    if (!w) return FALSE;
    std::lock_guard<std::mutex> guard(Table().lock);
    return (w->style & WS_MINIMIZE) != 0;
}

HOSTAPI BOOL UpdateWindow(HWND hwnd) {
    auto w = LocalWindow(hwnd);
    if (!w) return IsWindow(hwnd);
    bool invalid;
    {
        std::lock_guard<std::mutex> guard(host::DispatchLock());
        invalid = w->invalid;
    }
    if (invalid && Mine(w)) CallProc(w, WM_PAINT, 0, 0);
    return TRUE;
}

HOSTAPI BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    auto w = LocalWindow(hwnd);
    if (!w && !ForeignWindowExists(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    int stack = -1;
    HWND sibling = 0;
    if (!(flags & SWP_NOZORDER)) {
        if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
            stack = 0;  // Above
        } else if (after == HWND_BOTTOM) {
            stack = 1;  // Below
        } else {
            stack = 1;
            sibling = OuterOf(after);
        }
        if (w && after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (w && after == HWND_NOTOPMOST) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
    }
    // xywh: the whole window (the frame's place and size when it has one); client: the client
    // area within it.
    int xywh[4];
    int client[4] = {0, 0, 0, 0};
    RECT nc{};
    bool geometry = (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE);
    bool resized = false, moved = false;
    const uint32_t outer = OuterOf(hwnd);
    if (w) {
        std::lock_guard<std::mutex> guard(Table().lock);
        nc = w->nc;
        if (!(flags & SWP_NOMOVE)) {
            moved = w->x != x || w->y != y;
            w->x = x;
            w->y = y;
        }
        if (!(flags & SWP_NOSIZE)) {
            int cw = std::max(cx - nc.left - nc.right, 0),
                ch = std::max(cy - nc.top - nc.bottom, 0);
            resized = w->w != cw || w->h != ch;
            w->w = cw;
            w->h = ch;
        }
        xywh[0] = w->x;
        xywh[1] = w->y;
        xywh[2] = w->w + nc.left + nc.right;
        xywh[3] = w->h + nc.top + nc.bottom;
        client[0] = nc.left;
        client[1] = nc.top;
        client[2] = w->w;
        client[3] = w->h;
    } else if (geometry) {
        // Another process's window: a frame keeps the borders it has.
        RECT r{}, inner{};
        XWindowGeometry(outer, r);
        if (outer != hwnd && XWindowGeometry(hwnd, inner))
            nc = {inner.left, inner.top, r.right - r.left - inner.right,
                  r.bottom - r.top - inner.bottom};
        xywh[0] = (flags & SWP_NOMOVE) ? r.left : x;
        xywh[1] = (flags & SWP_NOMOVE) ? r.top : y;
        xywh[2] = (flags & SWP_NOSIZE) ? r.right - r.left : cx;
        xywh[3] = (flags & SWP_NOSIZE) ? r.bottom - r.top : cy;
        resized = !(flags & SWP_NOSIZE);
        client[0] = nc.left;
        client[1] = nc.top;
        client[2] = std::max<int>(xywh[2] - nc.left - nc.right, 0);
        client[3] = std::max<int>(xywh[3] - nc.top - nc.bottom, 0);
    }
    ConfigureXWindow(outer, geometry ? xywh : nullptr, sibling, stack);
    if (outer != hwnd && resized) ConfigureXWindow(hwnd, client, 0, -1);
    if (w) {
        // The place as set above: the display's event reader updates the window meanwhile.
        if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(xywh[0] + nc.left, xywh[1] + nc.top));
        if (resized) {
            SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(client[2], client[3]));
            FitCommandBars(hwnd, client[2]);
            Invalidate(w, nullptr, true);
            RepaintFrame(w);
        }
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

HOSTAPI BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    BOOL ok = SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (ok && repaint) InvalidateRect(hwnd, nullptr, TRUE);
    return ok;
}

HOSTAPI BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (rect == nullptr) return FALSE;
    if (auto w = LocalWindow(hwnd)) {
        std::lock_guard<std::mutex> guard(Table().lock);
        *rect = {0, 0, w->w, w->h};
        return TRUE;
    }
    if (DisplayUp() && hwnd == RootWindow()) {
        int sw, sh;
        ScreenSize(sw, sh);
        *rect = {0, 0, sw, sh};
        return TRUE;
    }
    RECT r;
    if (!ForeignWindowExists(hwnd) || !XWindowGeometry(hwnd, r)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = {0, 0, r.right - r.left, r.bottom - r.top};
    return TRUE;
}

HOSTAPI BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    RECT client;
    if (rect == nullptr || !GetClientRect(hwnd, &client)) return FALSE;
    if (hwnd != RootWindow()) {
        // A frame is a top-level X window: its geometry is the window rectangle on the screen.
        const uint32_t outer = OuterOf(hwnd);
        if (outer != hwnd) {
            if (!XWindowGeometry(outer, *rect)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            return TRUE;
        }
    }
    POINT origin{0, 0};
    if (hwnd != RootWindow() && !XWindowScreenOrigin(hwnd, origin)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return TRUE;
}

HOSTAPI BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    POINT origin{0, 0};
    if (point == nullptr || !IsWindow(hwnd) ||
        (hwnd != RootWindow() && !XWindowScreenOrigin(hwnd, origin))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

HOSTAPI BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    POINT origin{0, 0};
    if (point == nullptr || !ClientToScreen(hwnd, &origin)) return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

HOSTAPI int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    // The desktop (0 or the root) has its client area at the screen's origin.
    POINT a{0, 0}, b{0, 0};
    if ((from != 0 && !ClientToScreen(from, &a)) || (to != 0 && !ClientToScreen(to, &b))) return 0;
    const LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    SetLastError(0);
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}
