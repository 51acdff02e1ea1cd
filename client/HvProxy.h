// The local HTTP proxy that the browser talks to.
#pragma once

#include "host/wintypes.h"

class HvProxy {
public:
    HvProxy(const char* pszBindAddress, DWORD dwPort);
    virtual ~HvProxy();
    HvProxy(const HvProxy&) = delete;
    HvProxy& operator=(const HvProxy&) = delete;

    DWORD InitProxy();
    void ShutDown();
    void SetHalvoranServer(const char* pszHost, DWORD dwPort);

private:
    char m_szBindAddress[20] = {};
    DWORD m_dwPort = 0;
};
