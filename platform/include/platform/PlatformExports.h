// The platform library's exports and the records that cross its boundary.
//
// The client and the library are built separately and meet only through these names, bound at
// run time, so the records keep a fixed layout with no gaps (held in tests/host/layouts_test.cpp).
#pragma once

#include <cstddef>

#include "host/wintypes.h"

// Dialog end codes.
inline constexpr DWORD PLAT_END_OK = 1;
inline constexpr DWORD PLAT_END_QUIT = 2;
inline constexpr DWORD PLAT_END_WELCOME = 1014;

inline constexpr int PLAT_SERVER_CHARS = 128;  // terminator included
inline constexpr int PLAT_TEXT_CHARS = 80;     // terminator included
inline constexpr int PLAT_PATH_CHARS = 260;    // the path buffers of Plat_ProgramPath/Plat_LinkPath

struct PlatSettings {
    DWORD dwOptimize;  // nonzero: optimisation on
    DWORD dwEndCode;   // written by the library when its dialog ends
    WCHAR szServer[PLAT_SERVER_CHARS];
    WCHAR szText[PLAT_TEXT_CHARS];
};

// Filled by the client each time the library asks for it.
struct PlatStatus {
    DWORD dwLastResult;
    DWORD dwConnectState;  // bit 0x0004: logged in to the optimisation server
    DWORD dwLoginRunning;
};

inline constexpr DWORD PLAT_TCONN_SERVER = 0x0004;

// The second argument is the address of the library's stored callback pointer.
typedef void (*PlatStatusCallback)(PlatStatus* out, void* opaque);

#define PLATAPI extern "C" __attribute__((visibility("default")))

PLATAPI DWORD Plat_GetPlatExStyle(void);
PLATAPI int Plat_Init(HINSTANCE hClient, UINT uLoginMsg, UINT uLostForegroundMsg,
                      PlatStatusCallback pfnStatus, HWND hMainWnd);
PLATAPI int Plat_DoDialog(PlatSettings* pSettings);
PLATAPI DWORD Plat_Close(int nEndCode);
PLATAPI void Plat_SetSettings(const PlatSettings* pSettings);
PLATAPI PlatSettings* Plat_GetSettings(PlatSettings* pSettings);
PLATAPI int Plat_IsActive(void);
PLATAPI HWND Plat_DlgWindow(void);
PLATAPI int Plat_StartBrand(UINT* puNotifyMsg);
PLATAPI int Plat_StopBrand(void);
PLATAPI int Plat_UpdateBrand(DWORD dwConnectState);
PLATAPI DWORD Plat_Navigate(LPCWSTR pszUrl);
PLATAPI int Plat_LoadString(UINT uId, LPWSTR pszBuffer, int cchBuffer);
PLATAPI int Plat_PreSetIEProxy(void);
PLATAPI INT_PTR Plat_PostSetIEProxy(LPCWSTR pszUrl);
PLATAPI LONG Plat_ProgramPath(LPWSTR pszBuffer);
PLATAPI LONG Plat_LinkPath(LPWSTR pszBuffer);
PLATAPI HWND Plat_FindIE(void);
PLATAPI INT_PTR Plat_PostProcessSettings(INT_PTR arg);

// The types under which the client binds them.
typedef decltype(&Plat_GetPlatExStyle) PFN_Plat_GetPlatExStyle;
typedef decltype(&Plat_Init) PFN_Plat_Init;
typedef decltype(&Plat_DoDialog) PFN_Plat_DoDialog;
typedef decltype(&Plat_Close) PFN_Plat_Close;
typedef decltype(&Plat_SetSettings) PFN_Plat_SetSettings;
typedef decltype(&Plat_GetSettings) PFN_Plat_GetSettings;
typedef decltype(&Plat_IsActive) PFN_Plat_IsActive;
typedef decltype(&Plat_DlgWindow) PFN_Plat_DlgWindow;
typedef decltype(&Plat_StartBrand) PFN_Plat_StartBrand;
typedef decltype(&Plat_StopBrand) PFN_Plat_StopBrand;
typedef decltype(&Plat_UpdateBrand) PFN_Plat_UpdateBrand;
typedef decltype(&Plat_LoadString) PFN_Plat_LoadString;
typedef decltype(&Plat_Navigate) PFN_Plat_Navigate;
typedef decltype(&Plat_PreSetIEProxy) PFN_Plat_PreSetIEProxy;
typedef decltype(&Plat_PostSetIEProxy) PFN_Plat_PostSetIEProxy;
typedef decltype(&Plat_ProgramPath) PFN_Plat_ProgramPath;
typedef decltype(&Plat_LinkPath) PFN_Plat_LinkPath;
typedef decltype(&Plat_FindIE) PFN_Plat_FindIE;
typedef decltype(&Plat_PostProcessSettings) PFN_Plat_PostProcessSettings;
