// The client's binding to its platform library: the library named by `PlatformName`, with all
// of its 19 functions bound by name. Every use of the platform library goes through the one
// global object and its pass-throughs, which return whatever the library returns.
#pragma once

#include "host/wintypes.h"
#include "platform/PlatformExports.h"

// The bound functions, in the order they are bound.
#define PLAT_FUNCTIONS(X)  \
    X(Plat_GetPlatExStyle) \
    X(Plat_Init)           \
    X(Plat_DoDialog)       \
    X(Plat_Close)          \
    X(Plat_SetSettings)    \
    X(Plat_GetSettings)    \
    X(Plat_IsActive)       \
    X(Plat_DlgWindow)      \
    X(Plat_StartBrand)     \
    X(Plat_StopBrand)      \
    X(Plat_UpdateBrand)    \
    X(Plat_LoadString)     \
    X(Plat_Navigate)       \
    X(Plat_PreSetIEProxy)  \
    X(Plat_PostSetIEProxy) \
    X(Plat_ProgramPath)    \
    X(Plat_LinkPath)       \
    X(Plat_FindIE)         \
    X(Plat_PostProcessSettings)

inline constexpr HRESULT PLATFORM_LOAD_FAILED = static_cast<HRESULT>(0x80004005);

class CPlatformDll {
public:
    CPlatformDll() = default;
    CPlatformDll(const CPlatformDll&) = delete;
    CPlatformDll& operator=(const CPlatformDll&) = delete;
    virtual ~CPlatformDll();

    // Loads the library and binds its functions: 0, or PLATFORM_LOAD_FAILED after telling the
    // user by a message box captioned with the library's name.
    HRESULT LoadPlatform();
    HMODULE Module() const { return m_hModule; }

    // The pass-throughs; only meaningful after a successful LoadPlatform.
    DWORD Plat_GetPlatExStyle() { return m_pfnPlat_GetPlatExStyle(); }
    int Plat_Init(HINSTANCE hClient, UINT uLoginMsg, UINT uLostForegroundMsg,
                  PlatStatusCallback pfnStatus, HWND hMainWnd) {
        return m_pfnPlat_Init(hClient, uLoginMsg, uLostForegroundMsg, pfnStatus, hMainWnd);
    }
    int Plat_DoDialog(PlatSettings* pSettings) { return m_pfnPlat_DoDialog(pSettings); }
    DWORD Plat_Close(int nEndCode) { return m_pfnPlat_Close(nEndCode); }
    void Plat_SetSettings(const PlatSettings* pSettings) { m_pfnPlat_SetSettings(pSettings); }
    PlatSettings* Plat_GetSettings(PlatSettings* pSettings) {
        return m_pfnPlat_GetSettings(pSettings);
    }
    int Plat_IsActive() { return m_pfnPlat_IsActive(); }
    HWND Plat_DlgWindow() { return m_pfnPlat_DlgWindow(); }
    int Plat_StartBrand(UINT* puNotifyMsg) { return m_pfnPlat_StartBrand(puNotifyMsg); }
    int Plat_StopBrand() { return m_pfnPlat_StopBrand(); }
    int Plat_UpdateBrand(DWORD dwConnectState) { return m_pfnPlat_UpdateBrand(dwConnectState); }
    int Plat_LoadString(UINT uId, LPWSTR pszBuffer, int cchBuffer) {
        return m_pfnPlat_LoadString(uId, pszBuffer, cchBuffer);
    }
    DWORD Plat_Navigate(LPCWSTR pszUrl) { return m_pfnPlat_Navigate(pszUrl); }
    int Plat_PreSetIEProxy() { return m_pfnPlat_PreSetIEProxy(); }
    INT_PTR Plat_PostSetIEProxy(LPCWSTR pszUrl) { return m_pfnPlat_PostSetIEProxy(pszUrl); }
    LONG Plat_ProgramPath(LPWSTR pszBuffer) { return m_pfnPlat_ProgramPath(pszBuffer); }
    LONG Plat_LinkPath(LPWSTR pszBuffer) { return m_pfnPlat_LinkPath(pszBuffer); }
    HWND Plat_FindIE() { return m_pfnPlat_FindIE(); }
    // The client passes nothing of its own; the library does not read the argument.
    INT_PTR Plat_PostProcessSettings() {
        return m_pfnPlat_PostProcessSettings(reinterpret_cast<INT_PTR>(this));
    }

private:
    void Unbind();

    HMODULE m_hModule = 0;
#define PLAT_FUNCTION_FIELD(name) PFN_##name m_pfn##name = nullptr;
    PLAT_FUNCTIONS(PLAT_FUNCTION_FIELD)
#undef PLAT_FUNCTION_FIELD
};

extern CPlatformDll g_PlatformDll;
