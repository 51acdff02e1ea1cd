// The network monitor is not part of this build: starting it traces so and creates no monitor,
// so no link is ever reported and no login starts on its own.
#include "NetMonitor.h"

#include "TraceLog.h"
#include "host/window.h"

DWORD StartNetMonitor(NMCALLBACK, void*) {
    CTraceScope trace(u"StartNetMonitor");
    trace.Info(u"not available in this build: no link is reported");
    return 0;
}

DWORD StopNetMonitor() {
    return 0;
}

void DeleteNetMonitor() {}

void SetEvaluate(CNetMonitor*, BOOL) {}

CNetMonitor* GetNetMonitor() {
    return nullptr;
}

void NMCallback(NMReport* pReport) {
    CTraceScope trace(u"NMCallback");
    trace.Info(u"fSuccess: %d", pReport->fSuccess);
    auto* context = static_cast<NMContext*>(pReport->pContext);
    SendMessageW(context->hWnd, context->uMsg, 0, pReport->fSuccess == 1 ? 1 : 0);
}
