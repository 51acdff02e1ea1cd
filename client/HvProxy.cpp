// The local proxy is not part of this build: it keeps its address and port, and its start and
// stop trace that no listener runs. Nothing closes the main window on its behalf.
#include "HvProxy.h"

#include <cstring>

#include "TraceLog.h"

HvProxy::HvProxy(const char* pszBindAddress, DWORD dwPort) : m_dwPort(dwPort) {
    std::strncpy(m_szBindAddress, pszBindAddress, sizeof(m_szBindAddress) - 1);
}

HvProxy::~HvProxy() = default;

DWORD HvProxy::InitProxy() {
    CTraceScope trace(u"HvProxy::InitProxy");
    trace.Info(u"not available in this build: no listener on %hs port %u", m_szBindAddress,
               m_dwPort);
    return 0;
}

void HvProxy::ShutDown() {
    CTraceScope trace(u"HvProxy::ShutDown");
    trace.Info(u"not available in this build");
}

void HvProxy::SetHalvoranServer(const char*, DWORD dwPort) {
    CTraceScope trace(u"HvProxy::SetHalvoranServer");
    trace.Info(u"not available in this build (port %u)", dwPort);
}
