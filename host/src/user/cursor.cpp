// The cursor: the system cursors by number, cursors of modules' resources (drawing objects,
// like icons), the process's current choice, and where the display's pointer is.
#include <atomic>

#include "gdi/internal.h"
#include "host/base.h"
#include "host/window.h"
#include "user/display.h"
#include "util/codepage.h"

namespace {

constexpr WORD kArrow = 32512;
constexpr WORD kFirstCursor = 32512;
constexpr WORD kLastCursor = 32651;

std::atomic<HCURSOR> g_current{kArrow};

bool IsSystemCursor(ULONG_PTR id) {
    return id >= kFirstCursor && id <= kLastCursor;
}

}  // namespace

HOSTAPI HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    if (lpCursorName == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (hInstance != 0) return host::gdi::LoadCursorResource(hInstance, lpCursorName);
    ULONG_PTR id = reinterpret_cast<ULONG_PTR>(lpCursorName);
    if (!IsSystemCursor(id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    return static_cast<HCURSOR>(id);
}

HOSTAPI HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    return LoadCursorW(hInstance, host::WideArg::NameOrAtom(lpCursorName));
}

HOSTAPI HCURSOR CopyCursor(HCURSOR hCursor) {
    using host::gdi::Kind;
    host::gdi::GdiObject copy;
    copy.kind = Kind::Cursor;
    if (IsSystemCursor(hCursor)) {
        copy.systemCursor = static_cast<WORD>(hCursor);
    } else {
        auto object = host::gdi::FindObject(hCursor);
        if (!object || object->kind != Kind::Cursor) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        copy = *object;
    }
    return host::gdi::AddObject(std::move(copy));
}

HOSTAPI BOOL DestroyCursor(HCURSOR hCursor) {
    if (IsSystemCursor(hCursor)) return TRUE;
    auto object = host::gdi::FindObject(hCursor);
    if (!object || object->kind != host::gdi::Kind::Cursor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return DeleteObject(hCursor);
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
