// HVShare, the run-time modes the desktop client shares, as the panel reaches it: whether the
// client runs and in which operating mode it is.
#pragma once

#include "host/win32.h"

class CShareAPI {
public:
    // 0 on success; E_FAIL when HVShare cannot be loaded or bound; E_OUTOFMEMORY when its
    // HVShare_Init answers non-zero (the library then stays loaded, never called again).
    static HRESULT Init();
    // HVShare_GetClientMode (1: the client runs), or 0 before a successful Init.
    static int IsClientRunning();
    // HVShare_GetOperatingMode (an EOM_ value 0..4), or 5 before a successful Init.
    static int GetOperatingMode();
    // Frees HVShare after a successful Init; 0.
    static int UnLoadHVShareDll();

    static BOOL m_bInit;

private:
    static HRESULT LoadHVShareDll();

    static HMODULE m_hDll;
};
