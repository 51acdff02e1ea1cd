// The keyboard focus: one window per thread, told of its gain and loss by WM_SETFOCUS and
// WM_KILLFOCUS. Keys from the display arrive at the top-level window; dialogs pass them on to
// the focus (IsDialogMessage).
#include <unordered_map>

#include "host/dialog.h"
#include "host/sync.h"
#include "user/controls/controls.h"
#include "user/window_table.h"

namespace host::win {
namespace {

struct Focus {
    std::mutex lock;
    std::unordered_map<DWORD, HWND> byThread;
};

Focus& F() {
    static auto* focus = new Focus;
    return *focus;
}

}  // namespace

HWND FocusOfThread(DWORD tid) {
    HWND hwnd;
    {
        std::lock_guard<std::mutex> guard(F().lock);
        auto it = F().byThread.find(tid);
        hwnd = it == F().byThread.end() ? 0 : it->second;
    }
    auto w = LocalWindow(hwnd);
    return w && !w->destroyed ? hwnd : 0;
}

}  // namespace host::win

using namespace host::win;

HOSTAPI HWND SetFocus(HWND hwnd) {
    DWORD tid = GetCurrentThreadId();
    if (hwnd != 0) {
        auto w = LocalWindow(hwnd);
        if (!w || w->destroyed) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        tid = w->tid;
    }
    HWND old;
    {
        std::lock_guard<std::mutex> guard(F().lock);
        old = F().byThread[tid];
        if (old == hwnd) return old;
        F().byThread[tid] = hwnd;
    }
    if (old != 0 && IsWindow(old)) {
        DialogFocusLeaves(old, hwnd);
        SendMessageW(old, WM_KILLFOCUS, hwnd, 0);
    }
    if (hwnd != 0) SendMessageW(hwnd, WM_SETFOCUS, old, 0);
    return old != 0 && IsWindow(old) ? old : 0;
}

HOSTAPI HWND GetFocus(void) {
    return FocusOfThread(GetCurrentThreadId());
}
