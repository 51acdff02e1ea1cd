// HVCache, the desktop client's page cache, as the panel reaches it: loaded and bound by name
// when the applet starts, shut down and freed when the panel's library unloads.
#pragma once

#include "HVCache.h"
#include "host/win32.h"

class CCacheAPI {
public:
    // 0 when HVCache is loaded and all twenty exports are bound, else E_FAIL. The bound flag
    // and the handle are cleared first; the flag is set only on success.
    static HRESULT Init();
    // The library's answer, or 1 when it is not bound.
    static int McCacheInit(McCacheConfig* config);
    static int McCachePurge();
    static int McCacheShutdown();
    // Frees HVCache when bound; 0.
    static int UnLoadHVCacheDll();

private:
    static HRESULT LoadHVCacheDll();

    static HMODULE m_hDll;
    static BOOL m_bBound;
};
