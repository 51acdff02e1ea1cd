// Connection-state switching is not part of this build: the calls are made at the points where
// the client changes its state, trace that nothing happens, and change nothing.
#include "ConnectStateChange.h"

#include "TraceLog.h"

DWORD ProcessConnectState(BOOL bSet, DWORD wSetting) {
    CTraceScope trace(u"ProcessConnectState");
    trace.Info(u"not available in this build (bSet: %d; wSetting: 0x%04x)", bSet, wSetting);
    return 0;
}

DWORD SetProxyServer(HvProxy*, BOOL bConnect) {
    CTraceScope trace(u"SetProxyServer");
    trace.Info(u"not available in this build (bConnect: %d)", bConnect);
    return 0;
}

void SetBrowserProxy(BOOL bOn) {
    CTraceScope trace(u"SetBrowserProxy");
    trace.Info(u"not available in this build (on: %d)", bOn);
}
