// The brand indicator of the H/PC builds: a taskbar icon of the client's main window, id 100,
// whose notices reach that window as "WM_NOTIFYICON" (wParam the id, lParam the mouse message).
#include "Brand.h"
#include "TraceLog.h"
#include "host/win32.h"

namespace {

constexpr UINT kIconId = 100;
constexpr UINT kLostIcon = 112, kActiveIcon = 113, kPlainIcon = 114;

HWND g_hMainWnd = 0;
UINT g_uNotifyIconMsg = 0;
HICON g_hIcons[3] = {};  // 112, 113, 114

HICON IconFor(UINT id) {
    return g_hIcons[id - kLostIcon];
}

NOTIFYICONDATAW IconRecord(UINT flags, HICON icon) {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = g_hMainWnd;
    data.uID = kIconId;
    data.uFlags = flags;
    data.uCallbackMessage = g_uNotifyIconMsg;
    data.hIcon = icon;
    return data;
}

}  // namespace

int BrandTrayStart(HINSTANCE hLibrary, HWND hMainWnd, UINT* puNotifyMsg) {
    CTraceScope trace(u"Plat_StartBrand");
    g_hMainWnd = hMainWnd;
    g_uNotifyIconMsg = RegisterWindowMessageW(u"WM_NOTIFYICON");
    for (UINT id = kLostIcon; id <= kPlainIcon; ++id)
        if (g_hIcons[id - kLostIcon] == 0)
            g_hIcons[id - kLostIcon] = LoadIconW(hLibrary, MAKEINTRESOURCEW(id));
    // The taskbar's answer does not matter: without a taskbar there is simply no icon.
    NOTIFYICONDATAW data = IconRecord(NIF_MESSAGE | NIF_ICON, IconFor(kLostIcon));
    if (!Shell_NotifyIconW(NIM_ADD, &data)) trace.Warning(u"no taskbar icon");
    if (puNotifyMsg != nullptr) *puNotifyMsg = g_uNotifyIconMsg;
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
