// The cursor: the system cursors by number and the process's current choice.
#include <atomic>

#include "host/base.h"
#include "host/window.h"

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

namespace host {

HCURSOR CurrentCursor() {
    return g_current.load();
}

}  // namespace host
