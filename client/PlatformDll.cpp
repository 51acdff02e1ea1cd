/*
 * Takes the library name from the settings, loads that library and fills one function pointer per
 * entry of PLAT_FUNCTIONS. The load is all or nothing: a single missing export frees the library
 * and clears every pointer. The pass-throughs call these pointers without a null check, so
 * LoadPlatform has to succeed first.
 */
#include "PlatformDll.h"

#include "ClientSettings.h"
#include "host/modules.h"
#include "host/text.h"
#include "host/window.h"

CPlatformDll g_PlatformDll;

namespace {

constexpr int kNameChars = 260;  // terminator included

}  // namespace

CPlatformDll::~CPlatformDll() {
    if (m_hModule != 0) FreeLibrary(m_hModule);
}

HRESULT CPlatformDll::LoadPlatform() {
    WCHAR szName[kNameChars] = {};
    if (g_ClientSettings.GetPlatformName(szName, kNameChars) != 0) szName[0] = 0;
    // A failed settings read and an empty name both end up here.
    if (szName[0] == 0) lstrcpyW(szName, u"PocketPlat.dll");

    m_hModule = LoadLibraryW(szName);
    if (m_hModule == 0) {
        MessageBoxW(0, u"Error: Cannot load Platform DLL", szName, MB_OK);
        return PLATFORM_LOAD_FAILED;
    }

    bool complete = true;
// u"" #name joins into one wide literal, so Plat_Init is looked up as u"Plat_Init".
#define PLAT_BIND(name)                                                                \
    m_pfn##name = reinterpret_cast<PFN_##name>(GetProcAddressW(m_hModule, u"" #name)); \
    complete = complete && m_pfn##name != nullptr;
    PLAT_FUNCTIONS(PLAT_BIND)
#undef PLAT_BIND

    if (!complete) {
        MessageBoxW(0, u"Error: Platform DLL not compatible", szName, MB_OK);
        FreeLibrary(m_hModule);
        // Zero keeps the destructor from freeing the library again.
        m_hModule = 0;
        Unbind();
        return PLATFORM_LOAD_FAILED;
    }
    return 0;
}

// The functions of a freed library must not stay callable.
void CPlatformDll::Unbind() {
#define PLAT_UNBIND(name) m_pfn##name = nullptr;
    PLAT_FUNCTIONS(PLAT_UNBIND)
#undef PLAT_UNBIND
}
