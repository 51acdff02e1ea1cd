/*
 * Routes socket operations either to a transport library loaded at run time or straight to
 * Winsock, so callers use one interface for both. Init makes the choice once: it tries the named
 * library, and if that cannot be loaded or bound it starts Winsock. From then on m_bUseLibrary
 * alone selects the path in each call, which makes the bound function pointers meaningful only
 * while it is set. Init therefore has to run before sockets are made, and the destructor undoes
 * whichever start succeeded.
 */
#include "TransportDll.h"

#include <string_view>

#include "host/base.h"
#include "host/modules.h"
#include "host/window.h"
#include "transport/WinsockHelpers.h"

// Winsock counts its startups per process, so when one of these objects calls WSACleanup, the
// other's startup still holds.
CTransportDll g_HVTransport;
CTransportDll g_ProxyTransport;

CTransportDll::~CTransportDll() {
    // Cleanup calls into the library through a bound pointer, so it has to come before FreeLibrary
    // unmaps that code.
    if (m_bUseLibrary) {
        Cleanup();
        FreeLibrary(m_hModule);
        m_hModule = 0;
        m_bUseLibrary = 0;
    } else if (m_bWinsockStarted) {
        ws::WSACleanup();
        m_bWinsockStarted = false;
    }
}

BOOL CTransportDll::LoadTransport(LPCWSTR libraryName) {
    // An empty name fails without a message box, because it is the normal way to ask for Winsock.
    if (libraryName == nullptr || libraryName[0] == 0) return FALSE;
    m_hModule = LoadLibraryW(libraryName);
    if (m_hModule == 0) {
        MessageBoxW(0, u"Error: Cannot load transport DLL", libraryName, MB_OK);
        return FALSE;
    }
    bool missing = false;
// Pasting the name derives the member, its type and the export string from one list entry:
// HVTransportBind fills m_pfnHVTransportBind. A miss is only noted, so one message covers however
// many functions are absent.
#define CLIENT_TRANSPORT_BIND(name)                                                    \
    m_pfn##name = reinterpret_cast<PFN_##name>(GetProcAddressW(m_hModule, u"" #name)); \
    if (m_pfn##name == nullptr) missing = true;
    CLIENT_TRANSPORT_FUNCTIONS(CLIENT_TRANSPORT_BIND)
#undef CLIENT_TRANSPORT_BIND
    if (missing) {
        MessageBoxW(0, u"Error: transport DLL not compatible", libraryName, MB_OK);
        // Pointers already bound now refer to an unloaded module; they stay unused because Init
        // sets m_bUseLibrary only after a TRUE result.
        FreeLibrary(m_hModule);
        m_hModule = 0;
        return FALSE;
    }
    return TRUE;
}

int CTransportDll::Init(LPCWSTR libraryName) {
    if (LoadTransport(libraryName)) {
        // The flag must be set before Initialization, which would otherwise take the Winsock path
        // and return 1 without calling the library.
        m_bUseLibrary = 1;
        return Initialization(2) != 0 ? 1 : 0;
    }
    ws::WSADATA data{};
    if (ws::WSAStartup(MAKEWORD(1, 1), &data) != 0) return 0;
    m_bWinsockStarted = true;
    Initialization(2);
    return 1;
}

int CTransportDll::Type(int* family, int* largestDatagram) {
    if (m_bUseLibrary) return m_pfnHVTransportType(family, largestDatagram);
    return TRANSPORT_KIND_TCP;
}

int CTransportDll::Initialization(DWORD argument) {
    if (m_bUseLibrary) return m_pfnHVTransportInitialization(static_cast<int>(argument));
    return 1;
}

void CTransportDll::Cleanup() {
    if (m_bUseLibrary) m_pfnHVTransportCleanup();
}

TransportHandle CTransportDll::Socket(int family, int type, int protocol) {
    if (m_bUseLibrary) return m_pfnHVTransportSocket(family, type, protocol);
    return ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}

TransportHandle CTransportDll::Accept(TransportHandle s, ws::sockaddr* address, int* length) {
    if (m_bUseLibrary) return m_pfnHVTransportAccept(s, address, length);
    return ws::accept(s, address, length);
}

int CTransportDll::CloseConnection(TransportHandle s, int how, DWORD lingerMs) {
    if (m_bUseLibrary) return m_pfnHVTransportCloseConnection(s, how, lingerMs);
    // Winsock's close has no counterpart for `how` and `lingerMs`, so both matter only to a
    // library.
    return ws::closesocket(s);
}

int CTransportDll::Shutdown(TransportHandle s, int how) {
    if (m_bUseLibrary) return m_pfnHVTransportShutdown(s, how);
    return ws::shutdown(s, how);
}

// Over Winsock `timeoutMs` is ignored: a blocking socket may wait longer, so a caller needing a
// limit waits with Writeable first. The result can be less than `length`, leaving the rest to be
// sent by the caller.
int CTransportDll::SendData(TransportHandle s, const char* buffer, int length, DWORD timeoutMs,
                            int flags) {
    if (m_bUseLibrary) return m_pfnHVTransportSendData(s, buffer, length, timeoutMs, flags);
    return ws::send(s, buffer, length, flags);
}

// Over Winsock `timeoutMs` is ignored here too, and Readable provides the bounded wait. A result
// of 0 for a nonzero `length` means that the peer closed the stream.
int CTransportDll::RecvData(TransportHandle s, char* buffer, int length, DWORD timeoutMs,
                            int flags) {
    if (m_bUseLibrary) return m_pfnHVTransportRecvData(s, buffer, length, timeoutMs, flags);
    return ws::recv(s, buffer, length, flags);
}

int CTransportDll::Writeable(TransportHandle s, DWORD ms) {
    if (m_bUseLibrary) return m_pfnHVTransportWriteable(s, ms);
    if (s == TRANSPORT_INVALID_HANDLE) return -1;
    const ws::timeval timeout = MillisecondsToTimeval(ms);
    // A time limit is passed for whatever `ms` holds; unlike Readable, this has no special case
    // for TRANSPORT_INFINITE.
    return WaitOneSocket(s, true, &timeout);
}

int CTransportDll::Readable(TransportHandle s, DWORD ms) {
    if (m_bUseLibrary) return m_pfnHVTransportReadable(s, ms);
    if (s == TRANSPORT_INVALID_HANDLE) {
        ws::WSASetLastError(WSAENOTSOCK);
        return -1;
    }
    // Clears the thread's last error so that a code left by an earlier call is not mistaken for a
    // failure of this wait.
    ws::WSASetLastError(0);
    const ws::timeval timeout = MillisecondsToTimeval(ms);
    return WaitOneSocket(s, false, ms == TRANSPORT_INFINITE ? nullptr : &timeout);
}

int CTransportDll::Bind(TransportHandle s, DWORD address, WORD port) {
    if (m_bUseLibrary) return m_pfnHVTransportBind(s, address, port);
    ws::sockaddr_in name = MakeInetAddress(address, port);
    return ws::bind(s, reinterpret_cast<ws::sockaddr*>(&name), sizeof name);
}

int CTransportDll::Connect(TransportHandle s, DWORD address, WORD port) {
    if (m_bUseLibrary) return m_pfnHVTransportConnect(s, address, port);
    ws::sockaddr_in name = MakeInetAddress(address, port);
    return ws::connect(s, reinterpret_cast<ws::sockaddr*>(&name), sizeof name);
}

int CTransportDll::Listen(TransportHandle s, int backlog) {
    if (m_bUseLibrary) return m_pfnHVTransportListen(s, backlog);
    return ws::listen(s, backlog);
}

int CTransportDll::Ioctl(TransportHandle s, LONG command, DWORD* argument) {
    if (m_bUseLibrary) return m_pfnHVTransportIoctl(s, command, argument);
    return ws::ioctlsocket(s, command, argument);
}

int CTransportDll::SetNoDelay(TransportHandle s) {
    if (m_bUseLibrary) {
        ws::WSASetLastError(WSAEOPNOTSUPP);
        return SOCKET_ERROR;
    }
    const BOOL on = TRUE;
    return ws::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                          sizeof on);
}

DWORD TransportTypeFromName(LPCWSTR transportName) {
    // A string_view must not be built from a null pointer, so null becomes the empty name and
    // yields 1. The exact comparison means that "quartcp.dll" matches neither name and yields 0.
    const std::u16string_view name = transportName != nullptr ? transportName : u"";
    if (name.empty() || name == u"QuarTCP.dll") return 1;
    if (name == u"QuarATP.dll") return 2;
    return 0;
}
