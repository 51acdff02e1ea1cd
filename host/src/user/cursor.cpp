// The cursor: the system cursors by number, the process's current choice, and where the
// display's pointer is.
#include <atomic>

#include "host/base.h"
#include "host/window.h"
#include "user/display.h"

namespace {

constexpr WORD kArrow = 32512;
constexpr WORD kFirstCursor = 32512;
constexpr WORD kLastCursor = 32651;

std::atomic<HCURSOR> g_current{kArrow};

}  // namespace

HOSTAPI HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    ULONG_PTR id = reinterpret_cast<ULONG_PTR>(lpCursorName);
    if (hInstance != 0 || !IS_INTRESOURCE(lpCursorName) || id < kFirstCursor || id > kLastCursor) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    return static_cast<HCURSOR>(id);
}

HOSTAPI HCURSOR SetCursor(HCURSOR hCursor) {
    return g_current.exchange(hCursor);
}

HOSTAPI BOOL GetCursorPos(LPPOINT point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!host::win::PointerPosition(*point)) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    return TRUE;
}

namespace host {

HCURSOR CurrentCursor() {
    return g_current.load();
}

}  // namespace host
