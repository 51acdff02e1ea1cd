// The binding of the client's sockets to a transport library, or to Winsock.
#pragma once

#include "host/wintypes.h"

class CTransportDll {
public:
    CTransportDll() = default;
    virtual ~CTransportDll() = default;
    CTransportDll(const CTransportDll&) = delete;
    CTransportDll& operator=(const CTransportDll&) = delete;

    // 1 when the transport can be used, 0 when start-up must end.
    int Init(LPCWSTR pszLibrary);
};

// The browser side of the local proxy: always Winsock.
extern CTransportDll g_ProxyTransport;
// The server side: the library named by `TransportName`, else Winsock.
extern CTransportDll g_HVTransport;
