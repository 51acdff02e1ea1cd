// The server connection manager: logs the client in to the optimisation server.
#pragma once

#include <atomic>

#include "ResultError.h"
#include "host/wintypes.h"

class CSvrConnectionMgr : public CResultError {
public:
    DWORD Init(HINSTANCE hInstance, HWND hWnd, UINT uMsg, HANDLE hShutdownEvent);
    DWORD ConnectToSvr();
    DWORD Logout();
    // 1 from the start of a login attempt until its result is posted or a logout.
    BOOL IsLoginRunning() const { return m_fLoginRunning; }

private:
    std::atomic<BOOL> m_fLoginRunning{FALSE};
};

extern CSvrConnectionMgr g_SvrConnectionMgr;
