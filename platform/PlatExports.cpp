// The exports of the platform library. One source serves every build: PLAT_BUILD_POCKETPC
// for Pocket PC, PLAT_BUILD_HPC for the H/PC 2000 builds (full and half screen height).
#include "ProgramPaths.h"
#include "SettingsDlg.h"
#include "TaskbarIcons.h"
#include "TraceLog.h"
#include "host/base.h"
#include "host/modules.h"
#include "host/win32.h"
#include "platform/PlatformExports.h"
#include "resource.h"

#if defined(PLAT_BUILD_POCKETPC) == defined(PLAT_BUILD_HPC)
#error "define exactly one of PLAT_BUILD_POCKETPC and PLAT_BUILD_HPC"
#endif

namespace {

#ifdef PLAT_BUILD_HPC
constexpr bool kHpc = true;
#else
constexpr bool kHpc = false;
#endif

// A tool window, so that the client's 1 x 1 main window gets no taskbar button.
constexpr DWORD kHpcMainExStyle = 0x00000080;

// The library's own module, kept by the entry point: the source of every resource.
HINSTANCE g_hInstance = 0;
CSettingsDlg g_SettingsDlg;
CProgramPaths g_ProgramPaths;

// The browser's top-level window: by its title on Pocket PC, by its class on H/PC.
const WCHAR kPocketBrowserTitle[] = u"Internet Explorer";
const WCHAR kHpcBrowserClass[] = u"IE_WINCE_CLASS";

// The brand indicator and the browser's windows are not part of this build; each export that
// would use them says so in the trace log.
void TraceNotAvailable(LPCWSTR pszFunction) {
    CTraceScope trace(pszFunction);
    trace.Warning(u"%s is not available in this build", pszFunction);
}

}  // namespace

TaskbarIcons g_TaskbarIcons;

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE hInstance, DWORD dwReason,
                                                               LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) g_hInstance = hInstance;
    return TRUE;
}

DWORD Plat_GetPlatExStyle(void) {
    return kHpc ? kHpcMainExStyle : 0;
}

int Plat_Init(HINSTANCE hClient, UINT uLoginMsg, UINT uLostForegroundMsg,
              PlatStatusCallback pfnStatus, HWND hMainWnd) {
    g_SettingsDlg.Init(g_hInstance, hClient, uLoginMsg, uLostForegroundMsg, pfnStatus, hMainWnd);
    if (kHpc) {
        g_TaskbarIcons.hMainWnd = hMainWnd;
        g_TaskbarIcons.uNotifyIconMsg = RegisterWindowMessageW(u"WM_NOTIFYICON");
        g_TaskbarIcons.hLost = LoadIconW(g_hInstance, MAKEINTRESOURCEW(IDI_BRAND_LOST));
        g_TaskbarIcons.hActive = LoadIconW(g_hInstance, MAKEINTRESOURCEW(IDI_BRAND_ACTIVE));
        g_TaskbarIcons.hIdle = LoadIconW(g_hInstance, MAKEINTRESOURCEW(IDI_BRAND));
    }
    return 1;
}

int Plat_DoDialog(PlatSettings* pSettings) {
    if (pSettings == nullptr) return -1;
    return g_SettingsDlg.DoDialog(*pSettings);
}

DWORD Plat_Close(int nEndCode) {
    return g_SettingsDlg.Close(nEndCode);
}

void Plat_SetSettings(const PlatSettings* pSettings) {
    if (pSettings != nullptr) g_SettingsDlg.SetSettings(*pSettings);
}

PlatSettings* Plat_GetSettings(PlatSettings* pSettings) {
    if (pSettings != nullptr) g_SettingsDlg.GetSettings(*pSettings);
    return pSettings;
}

int Plat_IsActive(void) {
    return g_SettingsDlg.IsActive() ? 1 : 0;
}

HWND Plat_DlgWindow(void) {
    return g_SettingsDlg.Window();
}

int Plat_StartBrand(UINT*) {
    if (!kHpc && !g_SettingsDlg.Initialised()) return 0;
    TraceNotAvailable(u"Plat_StartBrand");
    return 0;
}

int Plat_StopBrand(void) {
    TraceNotAvailable(u"Plat_StopBrand");
    return 1;
}

int Plat_UpdateBrand(DWORD) {
    // With no brand window the Pocket PC answer is 0; the H/PC icon is never added here.
    TraceNotAvailable(u"Plat_UpdateBrand");
    return 0;
}

DWORD Plat_Navigate(LPCWSTR) {
    TraceNotAvailable(u"Plat_Navigate");
    return ERROR_CALL_NOT_IMPLEMENTED;
}

int Plat_LoadString(UINT uId, LPWSTR pszBuffer, int cchBuffer) {
    if (pszBuffer == nullptr || cchBuffer <= 0) return 0;
    return LoadStringW(g_hInstance, uId, pszBuffer, cchBuffer);
}

int Plat_PreSetIEProxy(void) {
    // H/PC closes the browser first; with no browser handling here it is taken as gone.
    if (kHpc) TraceNotAvailable(u"Plat_PreSetIEProxy");
    return 1;
}

INT_PTR Plat_PostSetIEProxy(LPCWSTR pszUrl) {
    if (kHpc) return static_cast<INT_PTR>(Plat_Navigate(pszUrl));
    return reinterpret_cast<INT_PTR>(pszUrl);
}

LONG Plat_ProgramPath(LPWSTR pszBuffer) {
    return g_ProgramPaths.ProgramPath(pszBuffer);
}

LONG Plat_LinkPath(LPWSTR pszBuffer) {
    return g_ProgramPaths.LinkPath(pszBuffer);
}

HWND Plat_FindIE(void) {
    if (kHpc) return FindWindowW(kHpcBrowserClass, nullptr);
    return FindWindowW(nullptr, kPocketBrowserTitle);
}

INT_PTR Plat_PostProcessSettings(INT_PTR arg) {
    // Pocket PC opens the browser on its own start page; H/PC leaves it be.
    if (kHpc) return arg;
    return static_cast<INT_PTR>(Plat_Navigate(nullptr));
}
