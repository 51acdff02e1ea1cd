// The binding of HVShare: the place the client's settings give first, then the plain name.
#include "ShareAPI.h"

#include "ClientLibrary.h"

namespace {

using GetFn = int (*)();

// Every export the library must have, in the order they are bound.
constexpr const char* kExports[] = {
    "HVShare_Init",           "HVShare_SetOperatingMode", "HVShare_GetOperatingMode",
    "HVShare_SetConnectMode", "HVShare_GetConnectMode",   "HVShare_SetClientMode",
    "HVShare_GetClientMode",  "HVShare_SetReReadDNS",     "HVShare_GetReReadDNS"};
// Derived from the table, so g_entries grows with it. The indexes on the next line are positions
// in kExports and must be corrected by hand when an export is inserted before them.
constexpr size_t kExportCount = sizeof kExports / sizeof kExports[0];
constexpr size_t kInit = 0, kGetOperatingMode = 2, kGetClientMode = 6;

FARPROC g_entries[kExportCount] = {};

// Calls an export that takes no arguments and returns an int. It does not test the entry, so the
// exports must be bound first: Init calls it after LoadHVShareDll succeeded, the getters only
// while m_bInit is set.
int Call(size_t index) {
    return reinterpret_cast<GetFn>(g_entries[index])();
}

}  // namespace

BOOL CShareAPI::m_bInit = FALSE;
HMODULE CShareAPI::m_hDll = 0;

HRESULT CShareAPI::Init() {
    OutputDebugStringA("CShareAPI::Init\n");
    if (LoadHVShareDll() != 0) return E_FAIL;
    if (Call(kInit) != 0) return E_OUTOFMEMORY;
    // Set last, so the getters never reach a library whose own initialisation failed.
    m_bInit = TRUE;
    return 0;
}

HRESULT CShareAPI::LoadHVShareDll() {
    OutputDebugStringA("CShareAPI::LoadHVShareDll\n");
    m_hDll = LoadLibraryA(ClientLibraryPath("\\HVShare.dll"));
    // Reached when the client's own path gives no library; the plain name leaves the place to the
    // system's search order.
    if (m_hDll == 0) m_hDll = LoadLibraryA("HVShare.dll");
    if (m_hDll == 0) {
        OutputDebugStringA("CShareAPI::LoadHVShareDll error\n");
        return E_FAIL;
    }
    // A library that fails the binding is let go again and the handle cleared.
    if (!BindExports(m_hDll, kExports, kExportCount, g_entries)) {
        OutputDebugStringA("CShareAPI::LoadHVShareDll error2\n");
        FreeLibrary(m_hDll);
        m_hDll = 0;
        return E_FAIL;
    }
    return 0;
}

int CShareAPI::IsClientRunning() {
    OutputDebugStringA("CShareAPI::IsClientRunning\n");
    if (!m_bInit) return 0;
    OutputDebugStringA("CShareAPI::m_bInit = TRUE\n");
    return Call(kGetClientMode);
}

int CShareAPI::GetOperatingMode() {
    OutputDebugStringA("CShareAPI::GetOperatingMode\n");
    // 5 lies just past the real modes 0 to 4, so GetOpModeStr shows it as unknown.
    if (!m_bInit) return 5;
    OutputDebugStringA("CShareAPI::m_bInit = TRUE\n");
    return Call(kGetOperatingMode);
}

int CShareAPI::UnLoadHVShareDll() {
    OutputDebugStringA("CShareAPI::UnLoadHVShareDll\n");
    if (m_bInit) {
        FreeLibrary(m_hDll);
        // Clearing the flag keeps a second call from freeing the library twice and stops the
        // getters from jumping into unloaded code.
        m_bInit = FALSE;
    }
    return 0;
}
