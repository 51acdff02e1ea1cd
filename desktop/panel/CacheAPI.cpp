// The binding of HVCache: the plain name first, then the place the client's settings give.
#include "CacheAPI.h"

#include "ClientLibrary.h"

namespace {

using InitFn = int (*)(const McCacheConfig*);
using CallFn = int (*)();

// Every export the library must have, in the order they are bound; the panel calls only the
// first three.
constexpr const char* kExports[] = {
    "fnMcCacheInit",         "fnMcCachePurge",       "fnMcCacheShutdown",
    "fnMcHurlRange",         "fnMcMaskCache",        "fnMcMaskMarkAll",
    "fnMcUpdateCacheEntry",  "fnMcCreateReqDelta",   "fnIsClientCachedOnly",
    "fnMcCreateDeltaCRCReq", "fnCheckFullZeroToken", "fnMcCacheHurlLookupByURL",
    "fnMcDeleteFromCache",   "fnGetAcceptEncoding",  "fnMcDiffInit",
    "fnMcDiffShutdown",      "fnIsBinaryPOST",       "fndeleteHTTPline",
    "fnMcGenPageFromDiff",   "fnMcFreePointerByDLL"};
constexpr size_t kExportCount = sizeof kExports / sizeof kExports[0];

// Each entry has the index of its name in kExports, and the wrappers below use 0, 1 and 2
// directly, so reordering the names would call the wrong function.
FARPROC g_entries[kExportCount] = {};

// Entry 0 has its own accessor because it takes the configuration; the other two calls take no
// arguments.
InitFn CacheInit() {
    return reinterpret_cast<InitFn>(g_entries[0]);
}
CallFn CacheCall(size_t index) {
    return reinterpret_cast<CallFn>(g_entries[index]);
}

}  // namespace

HMODULE CCacheAPI::m_hDll = 0;
BOOL CCacheAPI::m_bBound = FALSE;

HRESULT CCacheAPI::Init() {
    OutputDebugStringA("CCacheAPI::Init\n");
    m_bBound = FALSE;
    m_hDll = 0;
    if (LoadHVCacheDll() != 0) return E_FAIL;
    m_bBound = TRUE;
    return 0;
}

HRESULT CCacheAPI::LoadHVCacheDll() {
    OutputDebugStringA("CCacheAPI::LoadHVCacheDll\n");
    m_hDll = LoadLibraryA("HVCache.dll");
    // The leading backslash is needed: ClientLibraryPath appends the name to a directory, and in
    // its last case skips the first character.
    if (m_hDll == 0) m_hDll = LoadLibraryA(ClientLibraryPath("\\HVCache.dll"));
    if (m_hDll == 0) {
        OutputDebugStringA("CCacheAPI::LoadHVCacheDll error\n");
        return E_FAIL;
    }
    // One missing export rejects the whole library. Entries bound before it keep their addresses
    // after FreeLibrary, but m_bBound stays FALSE, so the wrappers never call them.
    if (!BindExports(m_hDll, kExports, kExportCount, g_entries)) {
        OutputDebugStringA("CCacheAPI::LoadHVCacheDll GetProcAddress error\n");
        FreeLibrary(m_hDll);
        m_hDll = 0;
        return E_FAIL;
    }
    return 0;
}

int CCacheAPI::McCacheInit(McCacheConfig* config) {
    OutputDebugStringA("CCacheAPI::McCacheInit\n");
    // The flag, not the entry, decides whether to call; 1 is returned without touching the library
    // when it is not bound.
    return m_bBound ? CacheInit()(config) : 1;
}

int CCacheAPI::McCachePurge() {
    OutputDebugStringA("CCacheAPI::McCachePurge\n");
    return m_bBound ? CacheCall(1)() : 1;
}

// Has to run before UnLoadHVCacheDll, since once the flag is cleared this returns 1 without
// reaching the library. It does not free the library itself.
int CCacheAPI::McCacheShutdown() {
    OutputDebugStringA("CCacheAPI::McCacheShutdown\n");
    return m_bBound ? CacheCall(2)() : 1;
}

int CCacheAPI::UnLoadHVCacheDll() {
    OutputDebugStringA("CCacheAPI::UnLoadHVCacheDll\n");
    // Clearing the flag makes a second call harmless and stops the wrappers from using the old
    // entries, which are not reset, nor is the handle.
    if (m_bBound) {
        FreeLibrary(m_hDll);
        m_bBound = FALSE;
    }
    return 0;
}
