// The transport binding is not part of this build: Init traces so and reports success, so that
// start-up goes on; no library is loaded and no socket is made through these objects.
#include "TransportDll.h"

#include "TraceLog.h"

CTransportDll g_ProxyTransport;
CTransportDll g_HVTransport;

int CTransportDll::Init(LPCWSTR pszLibrary) {
    CTraceScope trace(u"CTransportDll::Init");
    trace.Info(u"not available in this build (library \"%s\")", pszLibrary);
    return 1;
}
