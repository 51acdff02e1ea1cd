// The client's transport objects. Every socket call of the client goes through one of them:
// either to a transport library loaded by name (the HVTransport interface) or to Winsock 1.1
// directly. Only the socket wrapper calls them.
#pragma once

#include "host/winsock.h"
#include "host/wintypes.h"
#include "transport/HVTransport.h"

// The functions the client binds, in the order they are looked up.
#define CLIENT_TRANSPORT_FUNCTIONS(X) \
    X(HVTransportType)                \
    X(HVTransportInitialization)      \
    X(HVTransportCleanup)             \
    X(HVTransportSocket)              \
    X(HVTransportAccept)              \
    X(HVTransportCloseConnection)     \
    X(HVTransportShutdown)            \
    X(HVTransportSendData)            \
    X(HVTransportRecvData)            \
    X(HVTransportWriteable)           \
    X(HVTransportReadable)            \
    X(HVTransportSelect)              \
    X(HVTransportBind)                \
    X(HVTransportConnect)             \
    X(HVTransportListen)              \
    X(HVTransportIoctl)

class CTransportDll {
public:
    CTransportDll() = default;
    CTransportDll(const CTransportDll&) = delete;
    CTransportDll& operator=(const CTransportDll&) = delete;
    virtual ~CTransportDll();

    // An empty or null name uses Winsock. A library that cannot be loaded or lacks a function
    // is reported in a message box and Winsock is used instead. Returns 1, or 0 when neither
    // the library nor Winsock could be started.
    int Init(LPCWSTR libraryName);

    // The transport kind; over Winsock 1 (TCP), with the outputs left untouched.
    int Type(int* family, int* largestDatagram);
    int Initialization(DWORD argument);
    void Cleanup();
    // Over Winsock always a TCP stream socket, whatever was asked.
    TransportHandle Socket(int family, int type, int protocol);
    TransportHandle Accept(TransportHandle s, ws::sockaddr* address, int* length);
    int CloseConnection(TransportHandle s, int how, DWORD lingerMs);
    int Shutdown(TransportHandle s, int how);
    int SendData(TransportHandle s, const char* buffer, int length, DWORD timeoutMs, int flags);
    int RecvData(TransportHandle s, char* buffer, int length, DWORD timeoutMs, int flags);
    // 1 writable, 0 time-out, -1 failure or exception. A -1 socket gives -1 and leaves the
    // last error alone.
    int Writeable(TransportHandle s, DWORD ms);
    // 1 readable, 0 time-out, -1 failure or exception; 0xFFFFFFFF waits without limit. A -1
    // socket gives -1 with WSAENOTSOCK.
    int Readable(TransportHandle s, DWORD ms);
    // Address and port in host byte order.
    int Bind(TransportHandle s, DWORD address, WORD port);
    int Connect(TransportHandle s, DWORD address, WORD port);
    int Listen(TransportHandle s, int backlog);
    int Ioctl(TransportHandle s, LONG command, DWORD* argument);
    // Sends each write of a stream socket at once instead of holding small ones back until
    // earlier bytes are acknowledged. Winsock only: a transport library has no socket options
    // (SOCKET_ERROR with WSAEOPNOTSUPP).
    int SetNoDelay(TransportHandle s);

    BOOL UsesLibrary() const { return m_bUseLibrary; }

private:
    BOOL LoadTransport(LPCWSTR libraryName);

    HMODULE m_hModule = 0;
    int m_bUseLibrary = 0;
#define CLIENT_TRANSPORT_MEMBER(name) PFN_##name m_pfn##name = nullptr;
    CLIENT_TRANSPORT_FUNCTIONS(CLIENT_TRANSPORT_MEMBER)
#undef CLIENT_TRANSPORT_MEMBER
    // Winsock was started by this object and is ended with it.
    bool m_bWinsockStarted = false;
};

// The server side: the transport named by `TransportName`, or Winsock.
extern CTransportDll g_HVTransport;
// The browser side and the origin hosts: always Winsock.
extern CTransportDll g_ProxyTransport;

// The transport type that a `TransportName` stands for, which chooses the server-port table
// and the check port: 1 (TCP) for an empty name or "QuarTCP.dll", 2 (ATP) for "QuarATP.dll",
// 0 for any other name. The names are compared exactly, letter case included.
DWORD TransportTypeFromName(LPCWSTR transportName);
