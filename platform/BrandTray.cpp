// The brand indicator of the H/PC builds: a taskbar icon of the client's main window, id 100,
// whose notices reach that window as "WM_NOTIFYICON" (wParam the id, lParam the mouse message).
#include "Brand.h"
#include "TaskbarIcons.h"
#include "TraceLog.h"
#include "host/win32.h"
#include "resource.h"

namespace {

constexpr UINT kIconId = 100;

HICON IconFor(UINT id) {
    switch (id) {
        case IDI_BRAND_LOST:
            return g_TaskbarIcons.hLost;
        case IDI_BRAND_ACTIVE:
            return g_TaskbarIcons.hActive;
        default:
            return g_TaskbarIcons.hIdle;
    }
}

NOTIFYICONDATAW IconRecord(UINT flags, HICON icon) {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = g_TaskbarIcons.hMainWnd;
    data.uID = kIconId;
    data.uFlags = flags;
    data.uCallbackMessage = g_TaskbarIcons.uNotifyIconMsg;
    data.hIcon = icon;
    return data;
}

}  // namespace

// The window, message and icons are the ones Plat_Init set up.
int BrandTrayStart(UINT* puNotifyMsg) {
    CTraceScope trace(u"Plat_StartBrand");
    // The taskbar's answer does not matter: without a taskbar there is simply no icon.
    NOTIFYICONDATAW data = IconRecord(NIF_MESSAGE | NIF_ICON, IconFor(IDI_BRAND_LOST));
    if (!Shell_NotifyIconW(NIM_ADD, &data)) trace.Warning(u"no taskbar icon");
    if (puNotifyMsg != nullptr) *puNotifyMsg = g_TaskbarIcons.uNotifyIconMsg;
    return 1;
}

int BrandTrayUpdate(DWORD dwConnectState) {
    NOTIFYICONDATAW data = IconRecord(NIF_ICON, IconFor(BrandImageFor(dwConnectState)));
    Shell_NotifyIconW(NIM_MODIFY, &data);
    return 1;
}

int BrandTrayStop() {
    NOTIFYICONDATAW data = IconRecord(0, 0);
    Shell_NotifyIconW(NIM_DELETE, &data);
    return 1;
}
