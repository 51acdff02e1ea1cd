// The network monitor: reports a usable link to the main window.
#pragma once

#include "host/wintypes.h"

struct NMReport {
    DWORD fSuccess;
    void* pContext;
};

// The client's context: where the report goes.
struct NMContext {
    HWND hWnd;
    UINT uMsg;
};

typedef void (*NMCALLBACK)(NMReport* pReport);

class CNetMonitor;

DWORD StartNetMonitor(NMCALLBACK pfnCallback, void* pContext);
DWORD StopNetMonitor();
void DeleteNetMonitor();
void SetEvaluate(CNetMonitor* pMonitor, BOOL bEvaluate);
// The monitor object while one exists, else null.
CNetMonitor* GetNetMonitor();
void NMCallback(NMReport* pReport);
