// The login to the optimisation server is not part of this build: the manager starts no
// thread, and every call traces that it is not available.
#include "SvrConnectionMgr.h"

#include "TraceLog.h"

CSvrConnectionMgr g_SvrConnectionMgr;

DWORD CSvrConnectionMgr::Init(HINSTANCE, HWND, UINT, HANDLE) {
    CTraceScope trace(u"CSvrConnectionMgr::Init");
    ClearError();
    trace.Info(u"not available in this build: no login thread");
    return 0;
}

DWORD CSvrConnectionMgr::ConnectToSvr() {
    CTraceScope trace(u"CSvrConnectionMgr::ConnectToSvr");
    trace.Info(u"not available in this build");
    return 0;
}

DWORD CSvrConnectionMgr::Logout() {
    CTraceScope trace(u"CSvrConnectionMgr::Logout");
    trace.Info(u"not available in this build");
    return 0;
}
